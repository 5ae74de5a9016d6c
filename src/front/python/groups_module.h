// quorvel._core's kernel for replicate groups (the sizes, the dispersions
// and the exact test of two groups of libraries), registered on the module
// by add_group_kernels.
#ifndef QUORVEL_GROUPS_MODULE_H
#define QUORVEL_GROUPS_MODULE_H

#include <pybind11/pybind11.h>

void add_group_kernels(pybind11::module_ &m);

#endif
