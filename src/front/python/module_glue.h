// What the Python module's kernels share: numpy arrays of the library's
// types, vectors handed to numpy without a copy, and the library's
// refusals as Python exceptions.
#ifndef QUORVEL_MODULE_GLUE_H
#define QUORVEL_MODULE_GLUE_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace module_glue {

namespace py = pybind11;

using i32_array = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
using i64_array = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;
using u64_array = py::array_t<uint64_t, py::array::c_style | py::array::forcecast>;
using f64_array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The library's message for a refusal as the exception Python expects:
// MemoryError, RuntimeError for threads that cannot be started, else
// ValueError.
[[noreturn]] inline void refuse(quorvel::status st, int64_t n1, int64_t n2, const char *source,
                                double significance) {
    const std::string text = quorvel::message(st, n1, n2, source, significance);
    if (st == quorvel::status::out_of_memory) {
        PyErr_SetString(PyExc_MemoryError, text.c_str());
        throw py::error_already_set();
    }
    if (st == quorvel::status::no_threads) throw std::runtime_error(text);
    throw py::value_error(text);
}

// A numpy array on the vector's memory, which the array then owns (no copy).
template <class T> py::array_t<T> to_array(std::vector<T> &&v) {
    if (v.empty()) return py::array_t<T>(0);
    auto owned = std::make_unique<std::vector<T>>(std::move(v));
    py::capsule owner(owned.get(), [](void *p) { delete static_cast<std::vector<T> *>(p); });
    std::vector<T> *kept = owned.release();
    return py::array_t<T>(static_cast<py::ssize_t>(kept->size()), kept->data(), owner);
}

}  // namespace module_glue

#endif
