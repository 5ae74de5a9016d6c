#include "lib/stats/qvalue.h"

#include "util/parallel.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvel::detail {

void bh_qvalues(const double *p, const bool *has, size_t n, double *q, int threads) {
    // (p, index) pairs sort faster than indices into p; ties keep input order.
    std::vector<std::pair<double, uint32_t>> order;
    order.reserve(n);
    for (size_t i = 0; i < n; i++)
        if (has[i]) order.emplace_back(p[i], static_cast<uint32_t>(i));
    parallel_sort(order, threads);
    const double m = static_cast<double>(order.size());
    double running = 1;
    for (size_t r = order.size(); r-- > 0;) {
        const double v = (m * order[r].first) / static_cast<double>(r + 1);
        running = std::min(running, v);
        q[order[r].second] = running;
    }
}

}  // namespace quorvel::detail
