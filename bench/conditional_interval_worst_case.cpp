// Searches for the slowest single intervals of the tests conditional on the
// sum (quorvel-table -sig with -test binomial, or with -dispersion D): random
// counts x up to 2^31 - 1 (log-uniform), sizes up to 2^31 - 1 in any ratio,
// significances from 1e-300 to 0.999, dispersions from 1e-10 to 1e10
// (log-uniform, and the gamma shapes below 1 where the beta-binomial tails
// are slowest); then a local search around the slowest. Prints the worst
// time per test and the input (the goal: about a second on one core). The
// intervals are the library's test_interval, which quorvel-table -sig runs
// for each distinct x.
//
// Usage: conditional_interval_worst_case [random-inputs] [refinements] [seed]
#include <quorvel/quorvel.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

struct input {
    int32_t x;
    double size1, size2, sig, dispersion;
};

double seconds_for(const input &in, const quorvel::test_spec &test, quorvel::interval_result *r) {
    const auto t0 = std::chrono::steady_clock::now();
    *r = quorvel::test_interval(in.x, in.sig, in.size1, in.size2, test);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

quorvel::test_spec spec_of(bool binomial, double dispersion) {
    quorvel::test_spec t;
    t.kind = binomial ? quorvel::test_kind::binomial : quorvel::test_kind::negative_binomial;
    t.dispersion = binomial ? 0 : dispersion;
    return t;
}

input random_input(std::mt19937_64 &rng, bool binomial) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double top = 2147483647.0;
    input in;
    in.x = static_cast<int32_t>(std::exp(unit(rng) * std::log(top))) - 1;
    in.size1 = std::floor(std::exp(unit(rng) * std::log(top)));
    in.size2 = unit(rng) < 0.3 ? top - std::floor(unit(rng) * 1000)
                               : std::floor(std::exp(unit(rng) * std::log(top)));
    const double sigs[] = {0.05, 0.01, 1e-6, 0.5, 1e-30, 1e-300, 0.999};
    in.sig = sigs[static_cast<int>(unit(rng) * 7)];
    // Gamma shapes a_i = (size_i / sqrt(size1 size2)) / D: below 1 for one
    // library wherever D exceeds that ratio, most of the time at unequal sizes.
    in.dispersion = binomial ? 0 : std::pow(10, -10 + 20 * unit(rng));
    if (!binomial && unit(rng) < 0.4) in.dispersion = std::pow(10, -2 + 3 * unit(rng));
    return in;
}

// Prints an input that took more than half a second, as it is found.
void report_slow(const input &in, bool binomial, double s, const quorvel::interval_result &r) {
    if (s <= 0.5) return;
    std::printf("  slow: %.3f s: x %d, sizes %.0f %.0f, -sig %g", s, in.x, in.size1, in.size2, in.sig);
    if (!binomial) std::printf(", -dispersion %.6g", in.dispersion);
    std::printf(" -> %d %d (status %d)\n", r.lower, r.upper, static_cast<int>(r.st));
    std::fflush(stdout);
}

void search(bool binomial, long inputs, long refinements, unsigned seed) {
    std::mt19937_64 rng(seed);
    input worst{};
    quorvel::interval_result worst_r{};
    double worst_s = -1, total = 0;
    for (long i = 0; i < inputs; i++) {
        const input in = random_input(rng, binomial);
        quorvel::interval_result r;
        const double s = seconds_for(in, spec_of(binomial, in.dispersion), &r);
        total += s;
        report_slow(in, binomial, s, r);
        if (s > worst_s) worst_s = s, worst = in, worst_r = r;
    }
    std::normal_distribution<double> step(0, 1);
    for (long i = 0; i < refinements; i++) {
        input in = worst;
        in.x = static_cast<int32_t>(std::fmin(2147483647.0, std::fmax(0, in.x * (1 + 0.1 * step(rng)))));
        in.size1 = std::fmax(1, std::fmin(2147483647.0, std::floor(in.size1 * (1 + 0.1 * step(rng)))));
        if (!binomial) in.dispersion = std::fmax(1e-10, std::fmin(1e10, in.dispersion * (1 + 0.2 * step(rng))));
        quorvel::interval_result r;
        const double s = seconds_for(in, spec_of(binomial, in.dispersion), &r);
        total += s;
        report_slow(in, binomial, s, r);
        if (s > worst_s) worst_s = s, worst = in, worst_r = r;
    }
    std::printf("%-10s %ld random + %ld local inputs, mean %.4f s; worst %.3f s: x %d, sizes %.0f %.0f, "
                "-sig %g",
                binomial ? "binomial" : "dispersion", inputs, refinements,
                total / (inputs + refinements), worst_s, worst.x, worst.size1, worst.size2, worst.sig);
    if (!binomial) std::printf(", -dispersion %.6g", worst.dispersion);
    std::printf(" -> %d %d (status %d)\n", worst_r.lower, worst_r.upper, static_cast<int>(worst_r.st));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 300;
    const long refinements = argc > 2 ? std::atol(argv[2]) : 60;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 29;
    search(true, inputs, refinements, seed);
    search(false, inputs, refinements, seed);
}
