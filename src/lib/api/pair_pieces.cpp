// A pair table too large to hold, worked in pieces: the sizes from the
// column totals, the rows of each piece of pairs, and the weighted
// q-values as a walk over the records sorted outside memory.
#include <quorvel/quorvel.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lib/api/exception_status.h"
#include "lib/stats/pair_stats.h"
#include "lib/stats/table_stats.h"

namespace quorvel {

using namespace detail;

status total_sizes(uint64_t total1, uint64_t total2, bool overflowed, const table_options &options,
                   table_sizes *sizes) {
    // (sizes->n1, n2 as pair_sizes leaves them on a refusal)
    sizes->n1 = options.n1;
    sizes->n2 = options.n2;
    if (options.n1 < 0 && options.n2 < 0) {
        // (as the pair table's totals: past 2^64 - 1, or past int64_t)
        if (overflowed || total1 > static_cast<uint64_t>(INT64_MAX) || total2 > static_cast<uint64_t>(INT64_MAX))
            return status::size_overflow;
        sizes->n1 = static_cast<int64_t>(total1);
        sizes->n2 = static_cast<int64_t>(total2);
    }
    status s = check_sizes(sizes->n1, sizes->n2);
    if (s == status::ok) s = check_options(options);
    if (s != status::ok) return s;
    if (options.norm != normalisation::total) return status::order_needed;
    sizes->size1 = static_cast<double>(sizes->n1);
    sizes->size2 = static_cast<double>(sizes->n2);
    return status::ok;
}

status compute_pair_rows(const pair_table &pairs, const table_options &options,
                         const table_sizes &sizes, table_result *result) {
    const status s = check_pair_request(pairs, options, sizes);
    if (s != status::ok) return s;
    try {
        result->n1 = sizes.n1;
        result->n2 = sizes.n2;
        result->size1 = sizes.size1;
        result->size2 = sizes.size2;
        table_options rows = options;
        rows.fdr = 0;  // the calls by q-value once the q-values are the table's
        compute_statistics(pairs.x.data(), pairs.y.data(), pairs.x.size(), rows, result);
        uint64_t left = 0;
        for (size_t i = 0; i < pairs.x.size(); i++)
            if (result->flags[i] & left_out) left += pairs.count[i];
        result->left_out = static_cast<size_t>(left);
        result->q_value.clear();
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

uint64_t correction_weight(uint8_t flags, uint64_t count) {
    return flags & (tails_failed | left_out) ? 0 : count;
}

double bh_descent::next(double p, uint64_t weight) {
    // m p / R, R the items up to and including this record's, and the
    // running minimum from 1 down: bh_qvalues' operations in its order.
    const double v = (total_ * p) / static_cast<double>(upto_);
    running_ = std::min(running_, v);
    upto_ -= weight;
    return running_;
}

change fdr_call(uint8_t flags, double q_value, double p_lower, double p_upper, double fdr) {
    return flags & tails_failed ? change::na
           : !(q_value <= fdr)  ? change::none
           : p_upper < p_lower  ? change::up
                                : change::down;
}

}  // namespace quorvel
