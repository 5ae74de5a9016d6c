/*
 * Ranks the p-values that exist and walks from the largest down, keeping the running minimum of m
 * * p / rank, which starts at 1; other entries of q stay untouched.
 */
#include "qvalue.h"

#include <algorithm>
#include <cstdint>
#include <vector>

void bh_qvalues(const double *p, const bool *has, size_t n, double *q) {
    std::vector<uint32_t> order;
    order.reserve(n);
    for (size_t i = 0; i < n; i++)
        if (has[i]) order.push_back(static_cast<uint32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [p](uint32_t a, uint32_t b) { return p[a] < p[b]; });
    const double m = static_cast<double>(order.size());
    double running = 1;
    // For p = 0.01, 0.03, 0.04 the values 0.03, 0.045, 0.04 become q = 0.03, 0.04, 0.04.
    for (size_t r = order.size(); r-- > 0;) {
        const double v = (m * p[order[r]]) / static_cast<double>(r + 1);
        running = std::min(running, v);
        q[order[r]] = running;
    }
}
