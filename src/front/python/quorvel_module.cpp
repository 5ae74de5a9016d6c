// quorvel._core: the numerical kernels of the Python module, on contiguous
// numpy arrays that quorvel/__init__.py has checked, converted and
// broadcast. Each kernel computes with the GIL released and looks for
// signals (Ctrl-C) every few tens of milliseconds, so that a long call can be
// interrupted; refusals become ValueError with the library's message, a lack
// of memory MemoryError, threads that cannot start RuntimeError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <quorvel/quorvel.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "front/python/module_glue.h"
#include "front/python/groups_module.h"
#include "front/python/pairs_module.h"

namespace py = pybind11;

using quorvel::parallel_each;
using quorvel::parallel_for;

namespace {

using module_glue::i32_array;
using module_glue::i64_array;
using module_glue::f64_array;
using module_glue::refuse;
using module_glue::to_array;

const char *kSizesSource = "given";

// How long the GIL stays released between two looks for signals.
constexpr auto kSignalPeriod = std::chrono::milliseconds(50);

[[noreturn]] void refuse(quorvel::status st, int64_t n1, int64_t n2, double significance) {
    refuse(st, n1, n2, kSizesSource, significance);
}

void check_signals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// Runs work(begin, end) over [0, n) in pieces, without the GIL, looking for
// signals after each: a piece starts at `first` items and doubles while it
// takes less than half the signal period, so that none takes much more than
// the period.
template <class Work> void in_pieces(size_t n, size_t first, Work work) {
    size_t size = first < 1 ? 1 : first;
    for (size_t b = 0; b < n;) {
        const size_t e = n - b < size ? n : b + size;
        const auto start = std::chrono::steady_clock::now();
        {
            py::gil_scoped_release release;
            work(b, e);
        }
        check_signals();
        if (std::chrono::steady_clock::now() - start < kSignalPeriod / 2 && size < (size_t{1} << 40))
            size *= 2;
        b = e;
    }
}

quorvel::iterations rule_of(bool classic) {
    return classic ? quorvel::iterations::classic : quorvel::iterations::extended;
}

// The test of a code (0 predictive, 1 binomial, 2 negative binomial) and
// dispersion, refused here as the library refuses it.
quorvel::test_spec test_of(int code, double dispersion) {
    quorvel::test_spec t{static_cast<quorvel::test_kind>(code), dispersion};
    quorvel::test_kind kind;
    const quorvel::status st = quorvel::check_test(t, &kind);
    if (st != quorvel::status::ok) refuse(st, 0, 0, 0);
    return t;
}

// Sizes are one pair for all items, or one pair an item.
struct sizes {
    const int64_t *n1, *n2;
    size_t count;
    int64_t first(size_t i) const { return n1[count == 1 ? 0 : i]; }
    int64_t second(size_t i) const { return n2[count == 1 ? 0 : i]; }
};

// The first refusal of the items' sizes (a zero count, which every size
// pair accepts, probes them).
void check_sizes(const sizes &s) {
    for (size_t i = 0; i < s.count; i++) {
        if (i > 0 && s.n1[i] == s.n1[i - 1] && s.n2[i] == s.n2[i - 1]) continue;  // checked
        const quorvel::tails_result r = quorvel::tails(0, 0, s.n1[i], s.n2[i]);
        if (r.st != quorvel::status::ok) refuse(r.st, s.n1[i], s.n2[i], 0);
    }
}

// The tails, and for each item whether its fraction failed to converge
// (classic rule only): the Python layer decides what to say about those.
py::tuple tails(i32_array x, i32_array y, i64_array n1, i64_array n2, bool classic, int threads,
                int test, double dispersion) {
    const size_t n = static_cast<size_t>(x.size());
    const sizes s{n1.data(), n2.data(), static_cast<size_t>(n1.size())};
    check_sizes(s);
    const quorvel::test_spec chosen = test_of(test, dispersion);
    f64_array lower(static_cast<py::ssize_t>(n)), upper(static_cast<py::ssize_t>(n));
    py::array_t<bool> failed(static_cast<py::ssize_t>(n));
    const int32_t *xs = x.data(), *ys = y.data();
    double *lo = lower.mutable_data(), *up = upper.mutable_data();
    bool *bad = failed.mutable_data();
    quorvel::status st = quorvel::status::ok;
    in_pieces(n, size_t{1} << 14, [&](size_t b, size_t e) {
        if (st != quorvel::status::ok) return;
        if (chosen.kind != quorvel::test_kind::predictive) {
            parallel_for(e - b, threads, [&](size_t pb, size_t pe) {
                for (size_t i = b + pb; i < b + pe; i++) {
                    const quorvel::test_tails_result r = quorvel::test_tails(
                        xs[i], ys[i], static_cast<double>(s.first(i)),
                        static_cast<double>(s.second(i)), chosen);
                    const bool ok = r.st == quorvel::status::ok;
                    lo[i] = ok ? r.lower : NAN;
                    up[i] = ok ? r.upper : NAN;
                    bad[i] = !ok;
                }
            });
        } else if (s.count == 1) {
            // One pair of sizes: the batch, with its cache of repeated pairs.
            size_t count = 0;
            st = quorvel::tails(xs + b, ys + b, e - b, s.n1[0], s.n2[0], lo + b, up + b, &count,
                                threads, rule_of(classic));
            for (size_t i = b; i < e; i++) bad[i] = std::isnan(lo[i]);  // NaN where it failed
        } else {
            // A pair of sizes an item: runs of equal sizes share their ratio.
            size_t count = 0;
            st = quorvel::tails(xs + b, ys + b, e - b, s.n1 + b, s.n2 + b, lo + b, up + b, &count,
                                threads, rule_of(classic));
            for (size_t i = b; i < e; i++) bad[i] = std::isnan(lo[i]);  // NaN where it failed
        }
    });
    if (st != quorvel::status::ok) refuse(st, s.n1[0], s.n2[0], 0);
    return py::make_tuple(lower, upper, failed);
}

// The intervals, and for each item whether its scan failed to converge.
py::tuple interval(i32_array x, f64_array significance, i64_array n1, i64_array n2, bool classic,
                   int threads, int test, double dispersion) {
    const size_t n = static_cast<size_t>(x.size());
    const sizes s{n1.data(), n2.data(), static_cast<size_t>(n1.size())};
    check_sizes(s);
    const quorvel::test_spec chosen = test_of(test, dispersion);
    const size_t sig_count = static_cast<size_t>(significance.size());
    i64_array lower(static_cast<py::ssize_t>(n)), upper(static_cast<py::ssize_t>(n));
    py::array_t<bool> failed(static_cast<py::ssize_t>(n));
    const int32_t *xs = x.data();
    const double *sig = significance.data();
    int64_t *lo = lower.mutable_data(), *up = upper.mutable_data();
    bool *bad = failed.mutable_data();
    in_pieces(n, static_cast<size_t>(threads) * 4, [&](size_t b, size_t e) {
        parallel_each(e - b, threads, [&](size_t k) {
            const size_t i = b + k;
            const double sig_i = sig[sig_count == 1 ? 0 : i];
            const quorvel::interval_result r =
                chosen.kind == quorvel::test_kind::predictive
                    ? quorvel::interval(xs[i], sig_i, s.first(i), s.second(i), rule_of(classic))
                    : quorvel::test_interval(xs[i], sig_i, static_cast<double>(s.first(i)),
                                             static_cast<double>(s.second(i)), chosen);
            const bool ok = quorvel::has_bounds(r.st);
            lo[i] = ok ? r.lower : -1;
            up[i] = ok ? r.upper : -1;
            bad[i] = !ok;
        });
    });
    return py::make_tuple(lower, upper, failed);
}

// A table computed on a thread of its own while this one looks for
// signals with the GIL held; on Ctrl-C it returns at once and the
// computation ends on its own.
void run_interruptibly(const std::shared_ptr<quorvel::table_job> &job) {
    bool done;
    {
        py::gil_scoped_release release;
        done = quorvel::run_interruptibly(job, static_cast<int>(kSignalPeriod.count()), [] {
            py::gil_scoped_acquire hold;
            return PyErr_CheckSignals() != 0;
        });
    }
    if (!done) throw py::error_already_set();
}

// The columns of a table, in the table tool's order (x and y as int32). For a DataFrame
// (frame): the bounds as values (0 for none) and masks (true for none), the
// calls as codes -1 (NA), 0 (none), 1 (up), 2 (down); else the bounds with -1
// for none and the calls as the change values (0 NA, 1 none, 2 up, 3 down).
// The flags as boolean columns, and how many items failed (the first at
// first_failure).
py::dict table(i64_array x, i64_array y, py::object significance, double fdr, py::object n1,
               py::object n2, int norm, int64_t min_count, int threads, bool classic,
               bool frame, int test, double dispersion) {
    const size_t n = static_cast<size_t>(x.size());
    auto job = std::make_shared<quorvel::table_job>();
    // The counts as the library takes them (a count outside its range as -1,
    // which it refuses).
    job->x.resize(n);
    job->y.resize(n);
    {
        const int64_t *xs = x.data(), *ys = y.data();
        int32_t *to_x = job->x.data(), *to_y = job->y.data();
        in_pieces(n, size_t{1} << 18, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) {
                to_x[i] = xs[i] >= 0 && xs[i] <= INT32_MAX ? static_cast<int32_t>(xs[i]) : -1;
                to_y[i] = ys[i] >= 0 && ys[i] <= INT32_MAX ? static_cast<int32_t>(ys[i]) : -1;
            }
        });
    }
    quorvel::table_options &options = job->options;
    options.threads = threads;
    options.rule = rule_of(classic);
    options.test = test_of(test, dispersion);
    options.norm = static_cast<quorvel::normalisation>(norm);
    options.fdr = fdr;
    options.min_count = min_count;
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
    run_interruptibly(job);
    quorvel::table_result &r = job->result;
    if (job->st != quorvel::status::ok) refuse(job->st, r.n1, r.n2, source, options.significance);
    if (r.flags.size() != n) r.flags.assign(n, 0);
    const bool calls = options.interval || options.fdr > 0;  // asked for (also of no items)
    // Bounds, calls and flags rewritten for Python in one pass.
    const auto size = static_cast<py::ssize_t>(n);
    const bool masks = options.interval && frame;
    py::array_t<int64_t> lower_values, upper_values;
    py::array_t<bool> lower_na, upper_na, interval_failed;
    py::array_t<bool> left_out(size), tails_failed(size);
    py::array change;
    if (masks) {
        lower_values = py::array_t<int64_t>(size);
        upper_values = py::array_t<int64_t>(size);
        lower_na = py::array_t<bool>(size);
        upper_na = py::array_t<bool>(size);
    }
    if (options.interval) interval_failed = py::array_t<bool>(size);
    uint8_t *codes = nullptr;
    if (calls && frame) {
        py::array_t<int8_t> a(size);
        codes = reinterpret_cast<uint8_t *>(a.mutable_data());
        change = a;
    } else if (calls) {
        py::array_t<uint8_t> a(size);
        codes = a.mutable_data();
        change = a;
    }
    size_t failures = 0, first_failure = 0;
    {
        int64_t *lo = masks ? lower_values.mutable_data() : nullptr;
        int64_t *up = masks ? upper_values.mutable_data() : nullptr;
        bool *lo_na = masks ? lower_na.mutable_data() : nullptr;
        bool *up_na = masks ? upper_na.mutable_data() : nullptr;
        bool *out = left_out.mutable_data(), *tails_bad = tails_failed.mutable_data();
        bool *scan_bad = options.interval ? interval_failed.mutable_data() : nullptr;
        in_pieces(n, size_t{1} << 16, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) {
                const uint8_t f = r.flags[i];
                out[i] = (f & quorvel::left_out) != 0;
                tails_bad[i] = (f & quorvel::tails_failed) != 0;
                if (scan_bad) scan_bad[i] = (f & quorvel::interval_failed) != 0;
                if ((f & (quorvel::tails_failed | quorvel::interval_failed)) && failures++ == 0)
                    first_failure = i;
                if (masks) {
                    lo_na[i] = r.lower[i] < 0;
                    up_na[i] = r.upper[i] < 0;
                    lo[i] = r.lower[i] < 0 ? 0 : r.lower[i];
                    up[i] = r.upper[i] < 0 ? 0 : r.upper[i];
                }
                // change::na (0) is the code -1 (255 as a byte) of a frame
                if (codes)
                    codes[i] = static_cast<uint8_t>(static_cast<uint8_t>(r.calls[i]) - frame);
            }
        });
    }
    py::dict d;
    d["x"] = to_array(std::move(job->x));
    d["y"] = to_array(std::move(job->y));
    d["p_lower"] = to_array(std::move(r.p_lower));
    d["p_upper"] = to_array(std::move(r.p_upper));
    d["p_two_sided"] = to_array(std::move(r.p_two_sided));
    d["q_value"] = to_array(std::move(r.q_value));
    if (masks) {
        d["lower"] = py::make_tuple(lower_values, lower_na);
        d["upper"] = py::make_tuple(upper_values, upper_na);
    } else if (options.interval) {
        d["lower"] = to_array(std::move(r.lower));
        d["upper"] = to_array(std::move(r.upper));
    }
    if (calls) d["change"] = change;
    d["log2_fold_change"] = to_array(std::move(r.log2_fold_change));
    d["log2_mean_cpm"] = to_array(std::move(r.log2_mean_cpm));
    d["log10_p"] = to_array(std::move(r.log10_p));
    d["left_out"] = left_out;
    d["tails_failed"] = tails_failed;
    if (options.interval) d["interval_failed"] = interval_failed;
    d["failures"] = failures;
    d["first_failure"] = first_failure;
    d["n1"] = r.n1;
    d["n2"] = r.n2;
    d["size1"] = r.size1;
    d["size2"] = r.size2;
    return d;
}

// Whether each label (of an object array) is a counting program's summary
// line; labels that are not strings are items.
py::array_t<bool> summary_ids(py::array labels) {
    if (labels.ndim() != 1 || labels.dtype().kind() != 'O')
        throw py::type_error("summary_ids: labels must be a one-dimensional object array");
    const auto n = labels.shape(0);
    py::array_t<bool> out(n);
    bool *flags = out.mutable_data();
    PyObject *const *items = static_cast<PyObject *const *>(labels.data());
    const auto stride = labels.strides(0) / static_cast<py::ssize_t>(sizeof(PyObject *));
    for (py::ssize_t i = 0; i < n; i++) {
        PyObject *label = items[i * stride];
        flags[i] = false;
        if (!PyUnicode_Check(label)) continue;
        Py_ssize_t size = 0;
        const char *text = PyUnicode_AsUTF8AndSize(label, &size);
        if (!text) throw py::error_already_set();
        flags[i] = quorvel::is_summary_id(text, static_cast<size_t>(size));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "quorvel's numerical kernels; use the functions of the quorvel package.";
    m.def("tails", &tails, py::arg("x"), py::arg("y"), py::arg("n1"), py::arg("n2"),
          py::arg("classic"), py::arg("threads"), py::arg("test") = 0, py::arg("dispersion") = 0.0);
    m.def("interval", &interval, py::arg("x"), py::arg("significance"), py::arg("n1"),
          py::arg("n2"), py::arg("classic"), py::arg("threads"), py::arg("test") = 0,
          py::arg("dispersion") = 0.0);
    m.def("table", &table, py::arg("x"), py::arg("y"), py::arg("significance"), py::arg("fdr"),
          py::arg("n1"), py::arg("n2"), py::arg("norm"), py::arg("min_count"),
          py::arg("threads"), py::arg("classic"), py::arg("frame"), py::arg("test") = 0,
          py::arg("dispersion") = 0.0);
    m.def("summary_ids", &summary_ids, py::arg("labels"));
    m.def("default_threads", &quorvel::default_threads);
    m.attr("TAILS_FAILED") = static_cast<int>(quorvel::tails_failed);
    m.attr("INTERVAL_FAILED") = static_cast<int>(quorvel::interval_failed);
    m.attr("UPPER_BOUND_MISSING") = static_cast<int>(quorvel::upper_bound_missing);
    m.attr("LEFT_OUT") = static_cast<int>(quorvel::left_out);
    m.attr("__version__") = QUORVEL_VERSION;
    add_pair_kernels(m);
    add_group_kernels(m);
}
