// The kernels of tables in pieces, on contiguous numpy arrays that
// quorvel/pairs.py has checked. A pair table travels as three arrays (x and
// y as int32, count as uint64), sizes as the tuple (n1, n2, size1, size2),
// a TMM plan as (n1, n2, scaled, observe_2, x, y). Refusals become
// ValueError with the library's message, a lack of memory MemoryError.
#include "front/python/pairs_module.h"

#include <pybind11/numpy.h>

#include <quorvel/quorvel.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front/python/module_glue.h"

namespace py = pybind11;

namespace {

using module_glue::i32_array;
using module_glue::i64_array;
using module_glue::u64_array;
using module_glue::f64_array;
using module_glue::refuse;
using module_glue::to_array;

// Reads size() elements straight from data(), which is right only for contiguous arrays; the
// c_style array types ensure that. The copy belongs to C++ and can be used without the GIL.
template <class T, class A> std::vector<T> to_vector(const A &a) {
    return std::vector<T>(a.data(), a.data() + a.size());
}

// Row i of the three arrays makes one pair, so they must be equally long; the lengths are not
// compared here.
quorvel::pair_table pairs_of(i32_array x, i32_array y, u64_array count) {
    quorvel::pair_table p;
    p.x = to_vector<int32_t>(x);
    p.y = to_vector<int32_t>(y);
    p.count = to_vector<uint64_t>(count);
    return p;
}

// Takes over the table's vectors and leaves it empty, so it has to be the last use of p.
py::tuple pairs_tuple(quorvel::pair_table &&p) {
    return py::make_tuple(to_array(std::move(p.x)), to_array(std::move(p.y)), to_array(std::move(p.count)));
}

// The counts as the library takes them: one outside its range is -1, which it refuses.
std::vector<int32_t> counts_of(const i64_array &a) {
    std::vector<int32_t> v(static_cast<size_t>(a.size()));
    const int64_t *d = a.data();
    // The limit itself is kept: 2147483647 passes unchanged, while 2147483648 becomes -1 instead
    // of wrapping.
    for (size_t i = 0; i < v.size(); i++) v[i] = d[i] >= 0 && d[i] <= INT32_MAX ? static_cast<int32_t>(d[i]) : -1;
    return v;
}

// The sizes are given together or not at all: only n1 is tested for None, and n2 is cast whenever
// n1 is given. With n1 None the options keep their defaults, which stand for the column totals.
quorvel::table_options options_of(py::object n1, py::object n2, int norm) {
    quorvel::table_options o;
    o.norm = static_cast<quorvel::normalisation>(norm);
    if (!n1.is_none()) {
        o.n1 = n1.cast<int64_t>();
        o.n2 = n2.cast<int64_t>();
        // Refused here because a negative size in the options marks column totals, so a given -1
        // could otherwise be taken as no size.
        if (o.n1 < 0 || o.n2 < 0) refuse(quorvel::status::negative_size, o.n1, o.n2, "given", 0);
    }
    return o;
}

// Uses the same None test as options_of, so that a refusal names the sizes that were really used.
const char *source_of(py::object n1) { return n1.is_none() ? "column totals" : "given"; }

py::tuple count_pairs(i64_array x, i64_array y) {
    const std::vector<int32_t> xs = counts_of(x), ys = counts_of(y);
    quorvel::pair_table p;
    quorvel::status st;
    {
        // The inner block ends the release before refuse or pairs_tuple runs, as both create
        // Python objects and need the GIL.
        py::gil_scoped_release release;
        st = quorvel::count_pairs(xs.data(), ys.data(), xs.size(), &p);
    }
    if (st != quorvel::status::ok) refuse(st, 0, 0, "", 0);
    return pairs_tuple(std::move(p));
}

py::tuple add_pairs(i32_array ax, i32_array ay, u64_array ac, i32_array bx, i32_array by, u64_array bc) {
    // The sum is built in this copy, so the caller's arrays for the first table stay as they were.
    quorvel::pair_table a = pairs_of(ax, ay, ac);
    const quorvel::pair_table b = pairs_of(bx, by, bc);
    quorvel::status st;
    {
        py::gil_scoped_release release;
        st = quorvel::add_pairs(&a, b);
    }
    if (st != quorvel::status::ok) refuse(st, 0, 0, "", 0);
    return pairs_tuple(std::move(a));
}

// Unlike the pair kernels, this one reads the numpy buffers in place while the GIL is released;
// the array parameters hold references that keep them alive. The length comes from p alone, so
// weight needs as many entries.
f64_array bh_qvalues(f64_array p, u64_array weight, int threads) {
    const size_t n = static_cast<size_t>(p.size());
    // Filled with NaN beforehand, so an entry the library does not write reads as missing rather
    // than as a q-value of 0.
    std::vector<double> q(n, NAN);
    quorvel::status st;
    {
        py::gil_scoped_release release;
        st = quorvel::bh_qvalues(p.data(), weight.data(), n, q.data(), threads);
    }
    if (st != quorvel::status::ok) refuse(st, 0, 0, "", 0);
    return to_array(std::move(q));
}

// pair_table reads this tuple back by position, so its order is a contract between the kernels.
py::tuple sizes_tuple(const quorvel::table_sizes &s) { return py::make_tuple(s.n1, s.n2, s.size1, s.size2); }

py::tuple pair_sizes(i32_array x, i32_array y, u64_array count, py::object n1, py::object n2, int norm) {
    const quorvel::table_options o = options_of(n1, n2, norm);
    quorvel::table_sizes s;
    // The temporary pair table lives until the end of this statement, long enough for the call.
    const quorvel::status st = quorvel::pair_sizes(pairs_of(x, y, count), o, &s);
    if (st != quorvel::status::ok) refuse(st, s.n1, s.n2, source_of(n1), 0);
    return sizes_tuple(s);
}

// The first of three steps: the plan goes to tmm_add for each piece of counts, and the accumulated
// sums then go with the same plan to tmm_sizes. The normalisation is fixed to TMM here, so callers
// do not pass one.
py::tuple tmm_plan(i32_array x, i32_array y, u64_array count, py::object n1, py::object n2) {
    const quorvel::table_options o = options_of(n1, n2, static_cast<int>(quorvel::normalisation::tmm));
    quorvel::tmm_plan plan;
    const quorvel::status st = quorvel::tmm_plan_of(pairs_of(x, y, count), o, &plan);
    if (st != quorvel::status::ok) refuse(st, plan.n1, plan.n2, source_of(n1), 0);
    return py::make_tuple(plan.n1, plan.n2, plan.scaled, plan.observe_2, to_array(std::move(plan.x)),
                          to_array(std::move(plan.y)));
}

// The inverse of the tuple tmm_plan returns; a field added or moved there must change here too.
quorvel::tmm_plan plan_of(py::tuple t) {
    quorvel::tmm_plan plan;
    plan.n1 = t[0].cast<int64_t>();
    plan.n2 = t[1].cast<int64_t>();
    plan.scaled = t[2].cast<bool>();
    plan.observe_2 = t[3].cast<bool>();
    plan.x = to_vector<int32_t>(t[4].cast<i32_array>());
    plan.y = to_vector<int32_t>(t[5].cast<i32_array>());
    return plan;
}

py::tuple tmm_add(py::tuple plan_tuple, i64_array x, i64_array y, double sum, double weights) {
    const quorvel::tmm_plan plan = plan_of(plan_tuple);
    const std::vector<int32_t> xs = counts_of(x), ys = counts_of(y);
    // Starts from the totals passed in, so feeding each result into the next call accumulates over
    // the pieces, with no state kept in the module between calls.
    quorvel::tmm_sums sums{sum, weights};
    {
        py::gil_scoped_release release;
        quorvel::tmm_add(plan, xs.data(), ys.data(), xs.size(), &sums);
    }
    return py::make_tuple(sums.sum, sums.weights);
}

py::tuple tmm_sizes(py::tuple plan_tuple, double sum, double weights) {
    return sizes_tuple(quorvel::tmm_sizes(plan_of(plan_tuple), quorvel::tmm_sums{sum, weights}));
}

// The statistics of the pairs, one row each: the table's columns as the
// library gives them (bounds -1 for none, calls as change values, flags as bits).
py::dict pair_table(i32_array x, i32_array y, u64_array count, py::tuple sizes, py::object significance,
                    double fdr, int norm, int64_t min_count, int threads, bool classic) {
    const quorvel::pair_table pairs = pairs_of(x, y, count);
    quorvel::table_options o;
    o.norm = static_cast<quorvel::normalisation>(norm);
    o.fdr = fdr;
    o.min_count = min_count;
    o.threads = threads;
    o.rule = classic ? quorvel::iterations::classic : quorvel::iterations::extended;
    // A significance of None leaves the interval off, and the dict then has no "lower" or "upper".
    if (!significance.is_none()) {
        o.interval = true;
        o.significance = significance.cast<double>();
    }
    // Filled in sizes_tuple's order, so the result of pair_sizes or tmm_sizes can be passed on
    // unchanged.
    quorvel::table_sizes s;
    s.n1 = sizes[0].cast<int64_t>();
    s.n2 = sizes[1].cast<int64_t>();
    s.size1 = sizes[2].cast<double>();
    s.size2 = sizes[3].cast<double>();
    quorvel::table_result r;
    quorvel::status st;
    {
        py::gil_scoped_release release;
        st = quorvel::compute_pair_table(pairs, o, s, &r);
    }
    if (st != quorvel::status::ok) refuse(st, s.n1, s.n2, "", o.significance);
    py::dict d;
    d["p_lower"] = to_array(std::move(r.p_lower));
    d["p_upper"] = to_array(std::move(r.p_upper));
    d["p_two_sided"] = to_array(std::move(r.p_two_sided));
    d["q_value"] = to_array(std::move(r.q_value));
    if (o.interval) {
        d["lower"] = to_array(std::move(r.lower));
        d["upper"] = to_array(std::move(r.upper));
    }
    // Calls are made from an interval or from an fdr, so either one brings the "change" key.
    if (o.interval || o.fdr > 0) {
        std::vector<uint8_t> calls(r.calls.size());
        // The enum values are copied to bytes because numpy has no type for the enum. They are not
        // shifted as in group_table: NA stays 0 and down stays 3.
        for (size_t i = 0; i < calls.size(); i++) calls[i] = static_cast<uint8_t>(r.calls[i]);
        d["change"] = to_array(std::move(calls));
    }
    d["log2_fold_change"] = to_array(std::move(r.log2_fold_change));
    d["log2_mean_cpm"] = to_array(std::move(r.log2_mean_cpm));
    d["log10_p"] = to_array(std::move(r.log10_p));
    d["flags"] = to_array(std::move(r.flags));
    d["left_out_items"] = r.left_out;
    return d;
}

}  // namespace

// Only count_pairs and bh_qvalues name their arguments; the others must be called by position, so
// reordering their parameters breaks callers.
void add_pair_kernels(py::module_ &m) {
    m.def("count_pairs", &count_pairs, py::arg("x"), py::arg("y"));
    m.def("add_pairs", &add_pairs);
    m.def("bh_qvalues", &bh_qvalues, py::arg("p"), py::arg("weight"), py::arg("threads"));
    m.def("pair_sizes", &pair_sizes);
    m.def("tmm_plan", &tmm_plan);
    m.def("tmm_add", &tmm_add);
    m.def("tmm_sizes", &tmm_sizes);
    m.def("pair_table", &pair_table);
}
