// The group table on a contiguous int64 array of counts (libraries x
// items) that quorvel/__init__.py has checked, and each library's group (0
// or 1). Refusals become ValueError with the library's message (an empty
// library by its number from 0, for the Python layer to name), a lack of
// memory MemoryError.
#include "front/python/groups_module.h"

#include <pybind11/numpy.h>

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front/python/module_glue.h"

namespace py = pybind11;

namespace {

using module_glue::i32_array;
using module_glue::i64_array;
using module_glue::to_array;

// dispersion: 0 tagwise, 1 common, 2 given (at `given`).
py::dict group_table(i64_array counts, i32_array group, int norm, int dispersion, double given,
                     double fdr, int64_t min_count, int threads) {
    // The dimension count is tested first, so shape(0) is only asked of an array that has rows.
    // The group array must hold one entry a row, since the groups are handed to the library as a
    // bare pointer without a length.
    if (counts.ndim() != 2 || counts.shape(0) != group.size())
        throw py::value_error("group_table: counts must be libraries x items, one group a library");
    const size_t libraries = static_cast<size_t>(counts.shape(0));
    const size_t items = static_cast<size_t>(counts.shape(1));
    // The counts as the library takes them (one outside its range as -1,
    // which it refuses).
    std::vector<std::vector<int32_t>> columns(libraries, std::vector<int32_t>(items));
    // These pointers lead into the inner vectors of columns, so columns must stay alive and
    // unresized until compute_group_table returns.
    std::vector<const int32_t *> column_of(libraries);
    const int64_t *all = counts.data();
    for (size_t j = 0; j < libraries; j++) {
        for (size_t i = 0; i < items; i++) {
            // Rows are contiguous, so library j starts at j * items: with 3 items, item 2 of
            // library 1 is element 5.
            const int64_t c = all[j * items + i];
            // The range is tested before narrowing because a bare cast could turn a huge count
            // into a plausible one: 4294967301 would become 5.
            columns[j][i] = c >= 0 && c <= INT32_MAX ? static_cast<int32_t>(c) : -1;
        }
        column_of[j] = columns[j].data();
    }
    std::vector<int> groups(group.data(), group.data() + group.size());
    quorvel::group_options options;
    options.norm = static_cast<quorvel::normalisation>(norm);
    options.dispersion = static_cast<quorvel::dispersion_choice>(dispersion);
    options.given = given;
    options.fdr = fdr;
    options.min_count = min_count;
    options.threads = threads;
    quorvel::group_table_result r;
    quorvel::status st;
    // The call works on C++ copies alone, so it can run without the GIL. If it throws, unwinding
    // destroys release and takes the GIL back before the catch, and the code after it may use
    // Python again.
    try {
        py::gil_scoped_release release;
        st = quorvel::compute_group_table(column_of.data(), items, libraries, groups.data(), options, &r);
    } catch (const std::bad_alloc &) {
        st = quorvel::status::out_of_memory;
    }
    // Tested ahead of the general refusal because the library's number is in r.estimate and is not
    // passed to quorvel::message.
    if (st == quorvel::status::empty_library)
        throw py::value_error("empty library " + std::to_string(r.estimate.empty_library));
    if (st != quorvel::status::ok) {
        const std::string text = quorvel::message(st, 0, 0, "column totals", 0);
        if (st == quorvel::status::out_of_memory) {
            PyErr_SetString(PyExc_MemoryError, text.c_str());
            throw py::error_already_set();
        }
        throw py::value_error(text);
    }
    quorvel::table_result &t = r.table;
    const auto size = static_cast<py::ssize_t>(items);
    py::array_t<bool> left_out(size);
    bool *out = left_out.mutable_data();
    // The size is compared first, so flags of another length are never indexed and every item then
    // reads as not left out.
    for (size_t i = 0; i < items; i++) out[i] = t.flags.size() == items && (t.flags[i] & quorvel::left_out);
    py::dict d;
    // Each to_array empties the vector it is given, so a column of r or t must not be read after
    // its line here.
    d["x"] = to_array(std::move(r.sum1));
    d["y"] = to_array(std::move(r.sum2));
    d["p_lower"] = to_array(std::move(t.p_lower));
    d["p_upper"] = to_array(std::move(t.p_upper));
    d["p_two_sided"] = to_array(std::move(t.p_two_sided));
    d["q_value"] = to_array(std::move(t.q_value));
    // Without a positive fdr the dict has no "change" key at all, so callers must test for it.
    if (fdr > 0) {
        // the change codes of a frame: -1 NA, 0 none, 1 up, 2 down
        py::array_t<int8_t> change(size);
        int8_t *codes = change.mutable_data();
        // The library's call values start at 0 for NA, so subtracting 1 gives the frame codes: 0
        // becomes -1 and 3 (down) becomes 2. The step through int keeps the subtraction signed.
        for (size_t i = 0; i < items; i++) codes[i] = static_cast<int8_t>(static_cast<int>(t.calls[i]) - 1);
        d["change"] = change;
    }
    d["log2_fold_change"] = to_array(std::move(t.log2_fold_change));
    d["log2_mean_cpm"] = to_array(std::move(t.log2_mean_cpm));
    d["log10_p"] = to_array(std::move(t.log10_p));
    d["dispersion"] = to_array(std::move(r.dispersion));
    d["left_out"] = left_out;
    d["sizes"] = to_array(std::move(r.estimate.sizes));
    d["common_size"] = r.estimate.common_size;
    d["common_dispersion"] = r.estimate.common_dispersion;
    d["size1"] = t.size1;
    d["size2"] = t.size2;
    return d;
}

}  // namespace

// The names are bound to group_table's parameters by position, so both lists must be changed
// together. None has a default.
void add_group_kernels(py::module_ &m) {
    m.def("group_table", &group_table, py::arg("counts"), py::arg("group"), py::arg("norm"),
          py::arg("dispersion"), py::arg("given"), py::arg("fdr"), py::arg("min_count"),
          py::arg("threads"));
}
