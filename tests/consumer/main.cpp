// Prints a few results of the installed library; install_test.sh compares
// them with values worked out by hand and by tests/tools/expected_tails.py.
#include <quorvel/quorvel.hpp>

#include <cstdio>

int main() {
    const quorvel::tails_result t = quorvel::tails(5, 12, 1, 1);
    std::printf("tails %g %g %d\n", t.lower, t.upper, static_cast<int>(t.st));
    const quorvel::interval_result i = quorvel::interval(10, 0.05, 1, 1);
    std::printf("interval %d %d %d\n", i.lower, i.upper, static_cast<int>(i.st));
    const int32_t x[] = {0, 0, 5, 0}, y[] = {0, 5, 0, 3};
    quorvel::table_options options;
    options.n1 = options.n2 = 1;
    options.threads = 2;
    quorvel::table_result r;
    const quorvel::status s = quorvel::compute_table(x, y, 4, options, &r);
    std::printf("table %d", static_cast<int>(s));
    for (double q : r.q_value) std::printf(" %g", q);
    std::printf("\n");
    options.n1 = 0;
    std::printf("%s\n", quorvel::message(quorvel::compute_table(x, y, 4, options, &r), 0, 1,
                                         "given", 0).c_str());
}
