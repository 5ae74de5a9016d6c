// The R package's kernel for replicate groups: the library's group table
// on a count matrix (items x libraries) that the R functions have checked,
// each library's group (0 or 1), and optionally the libraries' effective
// sizes and the items' dispersions (a DGEList's). Returns the library's
// message for a refusal (R stops with it).
#include <Rcpp.h>

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <string>
#include <vector>

using namespace Rcpp;

// dispersion: 0 tagwise, 1 common, 2 given (`given`, or one an item in
// item_dispersions where it is not empty); sizes empty: from norm.
// [[Rcpp::export(.group_kernel)]]
List group_kernel(IntegerMatrix counts, IntegerVector group, std::string norm, int dispersion,
                  double given, NumericVector item_dispersions, NumericVector sizes, double fdr,
                  double min_count, int threads) {
    const size_t items = static_cast<size_t>(counts.nrow()), libraries = static_cast<size_t>(counts.ncol());
    std::vector<const int32_t *> columns(libraries);
    // R stores a matrix column by column, so library j starts at element j * items: with 1000
    // items, library 2 starts at 2000. These pointers borrow the matrix's own memory, so counts
    // must stay alive and unresized until the table is computed.
    for (size_t j = 0; j < libraries; j++) columns[j] = &counts[static_cast<R_xlen_t>(j * items)];
    std::vector<int> groups(group.begin(), group.end());
    std::vector<double> item_d(item_dispersions.begin(), item_dispersions.end());
    std::vector<double> size(sizes.begin(), sizes.end());
    quorvel::group_options options;
    // Any string other than the two named here selects the column totals, without an error.
    options.norm = norm == "tmm"              ? quorvel::normalisation::tmm
                   : norm == "upper-quartile" ? quorvel::normalisation::upper_quartile
                                              : quorvel::normalisation::total;
    // The number is passed through unchanged, so the codes R sends and the enumerators' values
    // must stay in step.
    options.dispersion = static_cast<quorvel::dispersion_choice>(dispersion);
    options.given = given;
    // The options hold bare pointers into item_d and size, so both vectors must outlive the call
    // below and must not grow before it. An empty vector leaves its option at the default.
    if (!item_d.empty()) options.item_dispersions = item_d.data();
    if (!size.empty()) options.sizes = size.data();
    options.fdr = fdr;
    // The cast drops a fraction: 2.7 becomes 2.
    options.min_count = static_cast<int64_t>(min_count);
    options.threads = threads;
    quorvel::group_table_result r;
    quorvel::status st;
    try {
        st = quorvel::compute_group_table(columns.data(), items, libraries, groups.data(), options, &r);
    } catch (const std::bad_alloc &) {
        // Running out of memory during the computation takes the same way back to R as a refusal.
        st = quorvel::status::out_of_memory;
    }
    // The added 1 turns an index from 0 into R's numbering, so 2 is reported as 3. It means
    // something only where empty is TRUE.
    if (st != quorvel::status::ok)
        return List::create(_["error"] = quorvel::message(st, 0, 0, "lib.size * norm.factors", 0),
                            _["empty"] = st == quorvel::status::empty_library,
                            _["empty_library"] = static_cast<double>(r.estimate.empty_library) + 1);
    const quorvel::table_result &t = r.table;
    NumericVector q(t.q_value.begin(), t.q_value.end());
    // Left-out items become NA, while an item whose tails failed keeps its NaN, so R can tell the
    // two apart with is.nan. The size test comes first so that a shorter flags vector is never
    // indexed.
    for (size_t i = 0; i < items; i++)
        if (t.flags.size() == items && (t.flags[i] & quorvel::left_out)) q[static_cast<R_xlen_t>(i)] = NA_REAL;
    // An empty error string marks success. The vectors are copied into R's memory because r ends
    // with this function.
    List out = List::create(
        _["error"] = "", _["x"] = IntegerVector(r.sum1.begin(), r.sum1.end()),
        _["y"] = IntegerVector(r.sum2.begin(), r.sum2.end()),
        _["p_lower"] = NumericVector(t.p_lower.begin(), t.p_lower.end()),
        _["p_upper"] = NumericVector(t.p_upper.begin(), t.p_upper.end()),
        _["p_two_sided"] = NumericVector(t.p_two_sided.begin(), t.p_two_sided.end()), _["q_value"] = q,
        _["log2_fold_change"] = NumericVector(t.log2_fold_change.begin(), t.log2_fold_change.end()),
        _["log2_mean_cpm"] = NumericVector(t.log2_mean_cpm.begin(), t.log2_mean_cpm.end()),
        _["log10_p"] = NumericVector(t.log10_p.begin(), t.log10_p.end()),
        _["dispersion"] = NumericVector(r.dispersion.begin(), r.dispersion.end()),
        _["sizes"] = NumericVector(r.estimate.sizes.begin(), r.estimate.sizes.end()),
        _["common_size"] = r.estimate.common_size, _["common_dispersion"] = r.estimate.common_dispersion);
    if (fdr > 0) {
        // The order follows the values of quorvel::change, 0 to 3, so 2 gives "up". Value 0
        // becomes R's missing string below, not the text "NA"; its entry only keeps the positions
        // aligned.
        static const char *const kChange[] = {"NA", "none", "up", "down"};
        CharacterVector change(static_cast<R_xlen_t>(items));
        for (size_t i = 0; i < items; i++) {
            const int c = static_cast<int>(t.calls[i]);
            change[static_cast<R_xlen_t>(i)] = c == 0 ? NA_STRING : String(kChange[c]);
        }
        out["change"] = change;
    }
    return out;
}
