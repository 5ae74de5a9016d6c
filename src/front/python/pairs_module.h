// quorvel._core's kernels for tables in pieces (the distinct pairs, the
// weighted q-values, the sizes and the pairs' statistics), registered on
// the module by add_pair_kernels.
#ifndef QUORVEL_PAIRS_MODULE_H
#define QUORVEL_PAIRS_MODULE_H

#include <pybind11/pybind11.h>

void add_pair_kernels(pybind11::module_ &m);

#endif
