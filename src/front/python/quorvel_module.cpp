// quorvel._core: the numerical kernels of the Python module, on contiguous
// numpy arrays that quorvel/__init__.py has checked, converted and
// broadcast. Each kernel releases the GIL while it computes and reports
// every refusal as ValueError with the table tool's message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "util/parallel.h"

namespace py = pybind11;

using quorvel::detail::parallel_each;
using quorvel::detail::parallel_for;

namespace {

using i32_array = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
using i64_array = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;
using f64_array = py::array_t<double, py::array::c_style | py::array::forcecast>;

const char *kSizesSource = "given";

[[noreturn]] void refuse(quorvel::status st, int64_t n1, int64_t n2, double significance) {
    throw py::value_error(quorvel::message(st, n1, n2, kSizesSource, significance));
}

quorvel::iterations rule_of(bool classic) {
    return classic ? quorvel::iterations::classic : quorvel::iterations::extended;
}

// Sizes are one pair for all items, or one pair an item.
struct sizes {
    const int64_t *n1, *n2;
    size_t count;
    int64_t first(size_t i) const { return n1[count == 1 ? 0 : i]; }
    int64_t second(size_t i) const { return n2[count == 1 ? 0 : i]; }
};

// The first refusal of the items' sizes (a zero count, which every size
// pair accepts, probes them), or of the significances.
void check_arguments(const sizes &s, const double *sig, size_t sig_count) {
    for (size_t i = 0; i < s.count; i++) {
        const quorvel::tails_result r = quorvel::tails(0, 0, s.n1[i], s.n2[i]);
        if (r.st != quorvel::status::ok) refuse(r.st, s.n1[i], s.n2[i], 0);
    }
    for (size_t i = 0; i < sig_count; i++) {
        const quorvel::interval_result r = quorvel::interval(0, sig[i], s.n1[0], s.n2[0]);
        if (r.st == quorvel::status::bad_significance || r.st == quorvel::status::tiny_significance)
            refuse(r.st, s.n1[0], s.n2[0], sig[i]);
    }
}

py::tuple tails(i32_array x, i32_array y, i64_array n1, i64_array n2, bool classic, int threads) {
    const size_t n = static_cast<size_t>(x.size());
    const sizes s{n1.data(), n2.data(), static_cast<size_t>(n1.size())};
    check_arguments(s, nullptr, 0);
    f64_array lower(static_cast<py::ssize_t>(n)), upper(static_cast<py::ssize_t>(n));
    const int32_t *xs = x.data(), *ys = y.data();
    double *lo = lower.mutable_data(), *up = upper.mutable_data();
    size_t failed = 0;
    quorvel::status st = quorvel::status::ok;
    {
        py::gil_scoped_release release;
        if (s.count == 1) {
            // One pair of sizes: the batch, with its cache of repeated pairs.
            st = quorvel::tails(xs, ys, n, s.n1[0], s.n2[0], lo, up, &failed, threads,
                                rule_of(classic));
        } else {
            std::vector<char> bad(n, 0);
            parallel_for(n, threads, [&](size_t b, size_t e) {
                for (size_t i = b; i < e; i++) {
                    const quorvel::tails_result r =
                        quorvel::tails(xs[i], ys[i], s.first(i), s.second(i), rule_of(classic));
                    lo[i] = r.lower;
                    up[i] = r.upper;
                    bad[i] = r.st != quorvel::status::ok;
                }
            });
            for (char v : bad) failed += v;
        }
    }
    if (st != quorvel::status::ok) refuse(st, s.n1[0], s.n2[0], 0);
    if (failed) refuse(quorvel::status::no_convergence, 0, 0, 0);
    return py::make_tuple(lower, upper);
}

py::tuple interval(i32_array x, f64_array significance, i64_array n1, i64_array n2, bool classic,
                   int threads) {
    const size_t n = static_cast<size_t>(x.size());
    const sizes s{n1.data(), n2.data(), static_cast<size_t>(n1.size())};
    const size_t sig_count = static_cast<size_t>(significance.size());
    check_arguments(s, significance.data(), sig_count);
    i64_array lower(static_cast<py::ssize_t>(n)), upper(static_cast<py::ssize_t>(n));
    const int32_t *xs = x.data();
    const double *sig = significance.data();
    int64_t *lo = lower.mutable_data(), *up = upper.mutable_data();
    std::vector<char> bad(n, 0);
    {
        py::gil_scoped_release release;
        parallel_each(n, threads, [&](size_t i) {
            const quorvel::interval_result r =
                quorvel::interval(xs[i], sig[sig_count == 1 ? 0 : i], s.first(i), s.second(i),
                                  rule_of(classic));
            lo[i] = r.lower;
            up[i] = r.upper;
            bad[i] = !quorvel::has_bounds(r.st);
        });
    }
    for (char v : bad)
        if (v) refuse(quorvel::status::no_convergence, 0, 0, 0);
    return py::make_tuple(lower, upper);
}

template <class T> py::array_t<T> to_array(const std::vector<T> &v) {
    return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

py::dict table(i32_array x, i32_array y, py::object significance, py::object n1, py::object n2,
               int threads, bool classic) {
    const size_t n = static_cast<size_t>(x.size());
    quorvel::table_options options;
    options.threads = threads;
    options.rule = rule_of(classic);
    const char *source = "column totals";
    if (!n1.is_none()) {
        options.n1 = n1.cast<int64_t>();
        options.n2 = n2.cast<int64_t>();
        source = kSizesSource;
        if (options.n1 < 0 || options.n2 < 0) {
            // (negative sizes are not the column totals' marker here)
            refuse(quorvel::status::negative_size, options.n1, options.n2, 0);
        }
    }
    if (!significance.is_none()) {
        options.interval = true;
        options.significance = significance.cast<double>();
    }
    quorvel::table_result r;
    quorvel::status st;
    {
        py::gil_scoped_release release;
        st = quorvel::compute_table(x.data(), y.data(), n, options, &r);
    }
    if (st != quorvel::status::ok)
        throw py::value_error(quorvel::message(st, r.n1, r.n2, source, options.significance));
    py::dict d;
    d["x"] = x;
    d["y"] = y;
    d["p_lower"] = to_array(r.p_lower);
    d["p_upper"] = to_array(r.p_upper);
    d["p_two_sided"] = to_array(r.p_two_sided);
    d["q_value"] = to_array(r.q_value);
    if (options.interval) {
        d["lower"] = to_array(r.lower);
        d["upper"] = to_array(r.upper);
        std::vector<uint8_t> calls(r.calls.size());
        for (size_t i = 0; i < calls.size(); i++) calls[i] = static_cast<uint8_t>(r.calls[i]);
        d["change"] = to_array(calls);
    }
    d["n1"] = r.n1;
    d["n2"] = r.n2;
    return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "quorvel's numerical kernels; use the functions of the quorvel package.";
    m.def("tails", &tails, py::arg("x"), py::arg("y"), py::arg("n1"), py::arg("n2"),
          py::arg("classic"), py::arg("threads"));
    m.def("interval", &interval, py::arg("x"), py::arg("significance"), py::arg("n1"),
          py::arg("n2"), py::arg("classic"), py::arg("threads"));
    m.def("table", &table, py::arg("x"), py::arg("y"), py::arg("significance"), py::arg("n1"),
          py::arg("n2"), py::arg("threads"), py::arg("classic"));
}
