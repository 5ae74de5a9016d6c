// quorvel: is an item over- or under-expressed in library 2, given its
// count in library 1?
//
//   quorvel -xvalue x -yvalue y [-diff n1 n2]   the two tail probabilities of y
//   quorvel -xvalue x -sig s [-diff n1 n2]      the interval of y not significant at s
//
// Started once per item, thousands of times in a row: only <cstdio>, no
// allocation, nothing built before main.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/special/incomplete_beta.h"
#include "lib/scan/interval_scan.h"
#include "text/messages.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

void usage() {
    std::fputs("usage: two behaviours can be invoqued. \n", stderr);
    std::fputs("  quorvel -xvalue x -sig significance [ -diff n1 n2 ]\n", stderr);
    std::fputs("  will return the lower and upper y value at the given significance level\n", stderr);
    std::fputc('\n', stderr);
    std::fputs("  quorvel -xvalue x -yvalue y  [ -diff n1 n2 ]\n", stderr);
    std::fputs("  will return the probability of over or underexpression \n", stderr);
    std::fputs("If the number of clones in the two libraries is \n", stderr);
    std::fputs("different, use -diff n1 n2\n", stderr);
    std::fputc('\n', stderr);
}

// atoi's reading of a count word (leading blanks, a sign, the longest run
// of digits, 0 when there is none), except that a number outside the 32-bit
// range is an error instead of undefined.
bool parse_count(const char *option, const char *word, int32_t *out) {
    errno = 0;
    const long long v = std::strtoll(word, nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        std::fprintf(stderr, "quorvel: %s: %s is out of range (%d to %d)\n", option, word,
                     INT32_MIN, INT32_MAX);
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

void print_lower(FILE *out, int32_t k, int32_t x, double value) {
    std::fprintf(out, "P( y <= %d | x = %d ) = %g \n", k, x, value);
}

void print_upper(FILE *out, int32_t k, int32_t x, double value) {
    std::fprintf(out, "P( y >= %d | x = %d ) = %g \n", k, x, value);
}

int fail(const char *text) {
    std::fprintf(stderr, "quorvel: %s\n", text);
    return 1;
}

// Results that did not reach their destination are a failure, not a success.
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        char text[MESSAGE_SIZE];
        return fail(write_failed_text(text, sizeof text, "the output", errno));
    }
    return status;
}

double checked(beta_result r) {
    if (r.status != status::ok) beta_fail(r.status);
    return r.value;
}

int probability_mode(int32_t x, int32_t y, int32_t n1, int32_t n2) {
    const double p = library_ratio(n1, n2);
    const double lower = checked(lower_tail(x, y, p));
    const double upper = checked(upper_tail(x, y, p));
    print_lower(stdout, y, x, lower);
    print_upper(stdout, y, x, upper);
    return 0;
}

int interval_mode(int32_t x, double significance, const char *sig_word, int32_t n1,
                  int32_t n2) {
    const double p = library_ratio(n1, n2);
    const scan_result r = interval_scan(x, significance, p);
    char text[MESSAGE_SIZE], sizes[64];
    std::snprintf(sizes, sizeof sizes, "-diff %d %d", n1, n2);
    switch (r.status) {
    case status::ok:
        break;
    default:  // a failed betai call: no_convergence or bad_ratio
        beta_fail(r.status);
    case status::bad_significance:
        return fail(bad_significance_text(text, sizeof text, sig_word, false));
    case status::tiny_significance:
        return fail(tiny_significance_text(text, sizeof text, sig_word));
    case status::empty_library_1:
        return fail(empty_library_text(text, sizeof text, sizes, 1, sig_word));
    case status::no_upper_bound:
        return fail(no_upper_bound_text(text, sizeof text, x, sig_word, sizes));
    }
    const double lower = checked(lower_tail(x, r.lower, p));
    const double upper = checked(upper_tail(x, r.upper, p));
    print_lower(stderr, r.lower, x, lower);
    print_upper(stderr, r.upper, x, upper);
    if (r.lower == -1)
        std::fprintf(stdout, "%d *--%d\n", x, r.upper);
    else
        std::fprintf(stdout, "%d %d--%d\n", x, r.lower, r.upper);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc <= 3) {
        usage();
        return 0;
    }
    int32_t x = -1, y = -1, n1 = 1, n2 = 1;
    double significance = 0;
    const char *sig_word = nullptr;  // null: -sig not given
    int i = 1;
    while (i < argc) {
        const char *opt = argv[i];
        int values;
        if (std::strcmp(opt, "-xvalue") == 0 || std::strcmp(opt, "-yvalue") == 0 ||
            std::strcmp(opt, "-sig") == 0)
            values = 1;
        else if (std::strcmp(opt, "-diff") == 0)
            values = 2;
        else
            values = 0;
        // An unknown word, or an option whose value words are missing.
        if (values == 0 || argc - i <= values) {
            usage();
            return 0;
        }
        if (opt[1] == 'x') {
            if (!parse_count(opt, argv[i + 1], &x)) return 1;
        } else if (opt[1] == 'y') {
            if (!parse_count(opt, argv[i + 1], &y)) return 1;
        } else if (opt[1] == 'd') {
            if (!parse_count(opt, argv[i + 1], &n1) || !parse_count(opt, argv[i + 2], &n2))
                return 1;
        } else {
            sig_word = argv[i + 1];
            significance = std::atof(sig_word);
        }
        i += 1 + values;
    }
    if (x >= 0 && y >= 0) return finish(probability_mode(x, y, n1, n2));
    if (x >= 0 && y == -1) {
        // The interval needs a significance; it has no default.
        if (sig_word == nullptr) {
            usage();
            return 0;
        }
        return finish(interval_mode(x, significance, sig_word, n1, n2));
    }
    return 0;
}
