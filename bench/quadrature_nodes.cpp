// How many Gauss-Legendre points the tail quadrature needs: the worst
// relative error of an N-point rule over the quadrature's range (cut
// where the parabola model falls to -40, widened as the library does)
// against a 120-point rule in long double over a wider range, per band of
// standard deviations from the centre, on random counts from 1000 to 1e9
// and odds from 10^-1.5 to 10^1.5 (half of the items at odds 1). The
// integrand's f is the library's series in double, as in the library.
//
// Usage: quadrature_nodes [N...]   (default 16 20 24)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

typedef long double wide;

struct rule {
    std::vector<wide> s, w;  // on [0, 1]
};

// Legendre roots by Newton's method in long double.
rule legendre(int n) {
    rule r;
    for (int i = 0; i < n; i++) {
        wide z = std::cos(3.14159265358979323846264338327950288L * (i + 0.75L) / (n + 0.5L)), dp = 0;
        for (int it = 0; it < 100; it++) {
            wide p1 = 1, p2 = 0;
            for (int j = 1; j <= n; j++) {
                const wide p3 = p2;
                p2 = p1;
                p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
            }
            dp = n * (z * p1 - p2) / (z * z - 1);
            const wide step = p1 / dp;
            z -= step;
            if (std::fabs(step) < 1e-19L) break;
        }
        r.s.push_back((1 - z) / 2);
        r.w.push_back(1 / ((1 - z * z) * dp * dp));
    }
    return r;
}

double log1p_minus(double u) {  // ln(1 + u) - u, the library's series
    const double v = u / (2 + u), v2 = v * v;
    double sum = 1.0 / 25;
    for (int k = 11; k >= 1; k--) sum = 1.0 / (2 * k + 1) + v2 * sum;
    return -(u * v) + 2 * (v * v2) * sum;
}

wide f_wide(wide u) { return std::log1p(u) - u; }

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; i++) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {16, 20, 24};
    const rule reference = legendre(120);
    const double bands[][2] = {{-1.5, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 3.5}, {3.5, 5}, {5, 8}, {8, 10}, {10, 12}, {12, 16}, {16, 40}};
    std::printf("%-10s", "sd out");
    for (int n : counts) std::printf(" %10d", n);
    std::printf("\n");
    for (const auto &band : bands) {
        std::printf("%4.1f..%-4.1f", band[0], band[1]);
        for (int n : counts) {
            const rule r = legendre(n);
            std::mt19937_64 rng(1);
            std::uniform_real_distribution<double> unit(0, 1);
            double worst = 0;
            for (int item = 0; item < 40000; item++) {
                const double x = std::floor(std::pow(10, 3 + 6 * unit(rng)));
                const double t = item % 2 ? std::pow(10, 1.5 * (2 * unit(rng) - 1)) : 1;
                const double p = t / (1 + t);
                const double mean = (x + 1) * (1 - p) / p, sd = std::sqrt((x + 1) * (1 - p)) / p;
                const double y = std::floor(mean + (band[0] + (band[1] - band[0]) * unit(rng)) * sd);
                if (y < 1000) continue;
                // The side the library integrates: the smaller tail.
                double X = x, Y = y, T = t;
                if (p >= (x + 2) / (x + y + 4)) X = y, Y = x, T = 1 / t;
                const double alpha = X - Y * T, beta = X + Y * (T * T);
                auto psi = [&](double s) { return (-alpha * s + X * log1p_minus(-s)) + Y * log1p_minus(s * T); };
                double cut = (-alpha + std::sqrt(alpha * alpha + 2 * beta * 40)) / beta;
                bool reach = false;
                for (int tries = 0; tries < 4 && cut <= 0.35 && cut * T <= 0.35; tries++) {
                    if (psi(cut) <= -38) {
                        reach = true;
                        break;
                    }
                    cut *= 1.25;
                }
                if (!reach) continue;
                double sum = 0;
                for (int i = 0; i < n; i++)
                    sum += static_cast<double>(r.w[i]) * std::exp(psi(cut * static_cast<double>(r.s[i])));
                sum *= cut;
                // The reference: over a range to e^-60, in long double.
                wide wcut = cut;
                for (int k = 0; k < 20 && -alpha * wcut + X * f_wide(-wcut) + Y * f_wide(wcut * T) > -60; k++)
                    wcut *= 1.2L;
                wide exact = 0;
                for (size_t i = 0; i < reference.s.size(); i++) {
                    const wide s = wcut * reference.s[i];
                    exact += reference.w[i] * std::exp(-alpha * s + X * f_wide(-s) + Y * f_wide(s * T));
                }
                exact *= wcut;
                worst = std::fmax(worst, std::fabs(static_cast<double>(sum / exact - 1)));
            }
            std::printf(" %10.2e", worst);
        }
        std::printf("\n");
    }
}
