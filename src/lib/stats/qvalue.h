// Benjamini-Hochberg q-values: for the p-values sorted ascending,
// q_(i) = min over j >= i of m p_(j) / j, at most 1, where m is the number
// of p-values.
#ifndef QUORVEL_QVALUE_H
#define QUORVEL_QVALUE_H

#include <cstddef>
#include <cstdint>

namespace quorvel::detail {

// q[i] for every i with has[i]; q[i] is left alone where !has[i], and those
// items do not count in m. The sort runs on up to `threads` threads.
void bh_qvalues(const double *p, const bool *has, size_t n, double *q, int threads = 1);

// The same for records each standing for weight[i] items of p-value p[i]
// (ties; none for weight 0): q[i] is the q-value of each of those items.
void bh_qvalues(const double *p, const uint32_t *weight, size_t n, double *q, int threads = 1);
void bh_qvalues(const double *p, const uint64_t *weight, size_t n, double *q, int threads = 1);

}  // namespace quorvel::detail

#endif
