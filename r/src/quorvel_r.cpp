// The R package's kernels: loops over recycled arguments that call the
// library's public API (quorvel/quorvel.hpp) and nothing else. The R
// functions in R/ check and convert the arguments first; these return the
// library's message for a refusal (R stops with it there, so that the error
// names the user's call) and the items that need a warning.
#include <Rcpp.h>

#include <quorvel/quorvel.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "interrupts.h"

using namespace Rcpp;

namespace {

// Where library sizes came from, as the library's messages say it.
const char *const kGiven = "given";

// Sizes arrive as doubles that R has checked to be NA or whole and within
// +-2^62, so the conversion is exact and defined.
int64_t size_of(double v) { return static_cast<int64_t>(v); }

std::string refusal(quorvel::status st, int64_t n1, int64_t n2, const char *source,
                    double significance) {
    return quorvel::message(st, n1, n2, source, significance);
}

// The library's words for a status that needs no sizes.
std::string warning_text(quorvel::status st) { return quorvel::message(st, 0, 0, "", 0); }

// The test of a code (0 predictive, 1 binomial, 2 negative binomial) and a
// dispersion, which the R functions have checked.
quorvel::test_spec test_of(int test, double dispersion) {
    return quorvel::test_spec{static_cast<quorvel::test_kind>(test), dispersion};
}

// Indices from 1, as R counts.
IntegerVector r_indices(const std::vector<int> &v) { return IntegerVector(v.begin(), v.end()); }

}  // namespace

// The two tails of y given x (or their natural logarithms), recycled to
// length n.
// [[Rcpp::export(.tails_kernel)]]
List tails_kernel(IntegerVector x, IntegerVector y, NumericVector n1, NumericVector n2, int n,
                  bool log_p, int test, double dispersion) {
    const quorvel::test_spec chosen = test_of(test, dispersion);
    NumericVector lower(n), upper(n);
    const R_xlen_t lx = x.size(), ly = y.size(), l1 = n1.size(), l2 = n2.size();
    std::string error;
    interrupt_check interrupts;
    for (R_xlen_t i = 0; i < n; i++) {
        if ((i & 255) == 0) interrupts.now();
        const int xi = x[i % lx], yi = y[i % ly];
        const double s1 = n1[i % l1], s2 = n2[i % l2];
        if (xi == NA_INTEGER || yi == NA_INTEGER || ISNAN(s1) || ISNAN(s2)) {
            lower[i] = upper[i] = NA_REAL;
            continue;
        }
        quorvel::status st;
        if (chosen.kind != quorvel::test_kind::predictive) {
            const quorvel::test_tails_result r = quorvel::test_tails(xi, yi, s1, s2, chosen);
            st = r.st;
            lower[i] = log_p ? r.log_lower : r.lower;
            upper[i] = log_p ? r.log_upper : r.upper;
        } else if (log_p) {
            const quorvel::log_tails_result r = quorvel::log_tails(xi, yi, size_of(s1), size_of(s2));
            st = r.st;
            lower[i] = r.log_lower;
            upper[i] = r.log_upper;
        } else {
            const quorvel::tails_result r = quorvel::tails(xi, yi, size_of(s1), size_of(s2));
            st = r.st;
            lower[i] = r.lower;
            upper[i] = r.upper;
        }
        if (st != quorvel::status::ok) {
            error = refusal(st, size_of(s1), size_of(s2), kGiven, 0);
            break;
        }
    }
    return List::create(_["lower"] = lower, _["upper"] = upper, _["error"] = error);
}

// The interval of counts that are not significant given x, recycled to
// length n; -1 bounds become NA. no_upper_bound lists the items without an
// upper bound (a warning, not a refusal).
// [[Rcpp::export(.interval_kernel)]]
List interval_kernel(IntegerVector x, NumericVector significance, NumericVector n1,
                     NumericVector n2, int n, int test, double dispersion) {
    const quorvel::test_spec chosen = test_of(test, dispersion);
    IntegerVector lower(n), upper(n);
    const R_xlen_t lx = x.size(), ls = significance.size(), l1 = n1.size(), l2 = n2.size();
    std::string error;
    std::vector<int> no_upper_bound;
    interrupt_check interrupts;
    for (R_xlen_t i = 0; i < n; i++) {
        interrupts.now();  // (an item's scan can take milliseconds)
        const int xi = x[i % lx];
        const double sig = significance[i % ls], s1 = n1[i % l1], s2 = n2[i % l2];
        if (xi == NA_INTEGER || ISNAN(sig) || ISNAN(s1) || ISNAN(s2)) {
            lower[i] = upper[i] = NA_INTEGER;
            continue;
        }
        const quorvel::interval_result r =
            chosen.kind == quorvel::test_kind::predictive
                ? quorvel::interval(xi, sig, size_of(s1), size_of(s2))
                : quorvel::test_interval(xi, sig, s1, s2, chosen);
        if (r.st != quorvel::status::ok && r.st != quorvel::status::no_upper_bound) {
            error = refusal(r.st, size_of(s1), size_of(s2), kGiven, sig);
            break;
        }
        if (r.st == quorvel::status::no_upper_bound) no_upper_bound.push_back(static_cast<int>(i) + 1);
        lower[i] = r.lower < 0 ? NA_INTEGER : r.lower;
        upper[i] = r.upper < 0 ? NA_INTEGER : r.upper;
    }
    return List::create(_["lower"] = lower, _["upper"] = upper, _["error"] = error,
                        _["no_upper_bound"] = r_indices(no_upper_bound),
                        _["no_upper_bound_text"] = warning_text(quorvel::status::no_upper_bound));
}

// The table statistics of the items (x[i], y[i]) (no NA), with the sizes
// given (sizes_source non-empty) or the column totals, scaled by norm
// ("total", "upper-quartile" or "tmm"), or at the sizes in use size1, size2
// (not NA: a DGEList's lib.size * norm.factors, n1 and n2 then their whole
// values for the messages); the bounds when significance is not NA, calls
// by q-value when fdr is not NA; items with x + y below min_count left out
// of the correction. The library computes on a thread of its own while
// this one looks for interrupts.
// [[Rcpp::export(.table_kernel)]]
List table_kernel(IntegerVector x, IntegerVector y, double n1, double n2, double size1,
                  double size2, std::string sizes_source, std::string norm, double significance,
                  double fdr, double min_count, int threads, int test, double dispersion) {
    const size_t n = static_cast<size_t>(x.size());
    auto job = std::make_shared<quorvel::table_job>();
    quorvel::table_options &options = job->options;
    const char *source = sizes_source.empty() ? "column totals" : sizes_source.c_str();
    if (!sizes_source.empty()) {
        options.n1 = size_of(n1);
        options.n2 = size_of(n2);
        // (both below 0 would mean the column totals to the library)
        if (options.n1 < 0 || options.n2 < 0)
            return List::create(_["error"] = refusal(quorvel::status::negative_size, options.n1,
                                                     options.n2, source, 0));
    }
    if (!ISNAN(size1)) {
        options.size1 = size1;
        options.size2 = size2;
    }
    options.norm = norm == "tmm"              ? quorvel::normalisation::tmm
                   : norm == "upper-quartile" ? quorvel::normalisation::upper_quartile
                                              : quorvel::normalisation::total;
    options.interval = !ISNAN(significance);
    options.significance = options.interval ? significance : 0;
    options.fdr = ISNAN(fdr) ? 0 : fdr;
    options.min_count = size_of(min_count);
    options.threads = threads;
    options.test = test_of(test, dispersion);
    // The library reads the counts as int32_t: R's integers are int. The
    // job keeps a copy, which outlives an interrupt.
    static_assert(sizeof(int) == sizeof(int32_t), "R's integers are 32 bits");
    job->x.assign(x.begin(), x.end());
    job->y.assign(y.begin(), y.end());
    run_interruptibly(job);
    const quorvel::status st = job->st;
    quorvel::table_result &r = job->result;
    if (st != quorvel::status::ok)
        return List::create(_["error"] = refusal(st, r.n1, r.n2, source, options.significance));

    NumericVector p_lower(r.p_lower.begin(), r.p_lower.end());
    NumericVector p_upper(r.p_upper.begin(), r.p_upper.end());
    NumericVector p_two_sided(r.p_two_sided.begin(), r.p_two_sided.end());
    NumericVector q_value(r.q_value.begin(), r.q_value.end());
    NumericVector log10_p(r.log10_p.begin(), r.log10_p.end());
    std::vector<int> tails_failed, interval_failed, no_upper_bound;
    for (size_t i = 0; i < n; i++) {
        const uint8_t f = r.flags[i];
        if (!f) continue;
        const int item = static_cast<int>(i) + 1;
        if (f & quorvel::left_out) q_value[i] = NA_REAL;
        if (f & quorvel::tails_failed) {
            p_lower[i] = p_upper[i] = p_two_sided[i] = q_value[i] = log10_p[i] = NA_REAL;
            tails_failed.push_back(item);
        }
        if (f & quorvel::interval_failed) interval_failed.push_back(item);
        if (f & quorvel::upper_bound_missing) no_upper_bound.push_back(item);
    }
    List out = List::create(_["p_lower"] = p_lower, _["p_upper"] = p_upper,
                            _["p_two_sided"] = p_two_sided, _["q_value"] = q_value);
    if (options.interval) {
        IntegerVector lower(n), upper(n);
        for (size_t i = 0; i < n; i++) {
            lower[i] = r.lower[i] < 0 ? NA_INTEGER : r.lower[i];
            upper[i] = r.upper[i] < 0 ? NA_INTEGER : r.upper[i];
        }
        out["lower"] = lower;
        out["upper"] = upper;
    }
    if (!r.calls.empty()) {
        CharacterVector change(n);
        // One string of each call, shared by the items (protected by `words`).
        const CharacterVector words = CharacterVector::create(NA_STRING, "none", "up", "down");
        for (size_t i = 0; i < n; i++)
            SET_STRING_ELT(change, static_cast<R_xlen_t>(i),
                           STRING_ELT(words, static_cast<int>(r.calls[i])));
        out["change"] = change;
    }
    out["log2_fold_change"] = NumericVector(r.log2_fold_change.begin(), r.log2_fold_change.end());
    out["log2_mean_cpm"] = NumericVector(r.log2_mean_cpm.begin(), r.log2_mean_cpm.end());
    out["log10_p"] = log10_p;
    out["n1"] = static_cast<double>(r.n1);
    out["n2"] = static_cast<double>(r.n2);
    out["size1"] = r.size1;
    out["size2"] = r.size2;
    out["error"] = std::string();
    out["tails_failed"] = r_indices(tails_failed);
    out["interval_failed"] = r_indices(interval_failed);
    out["no_upper_bound"] = r_indices(no_upper_bound);
    out["no_upper_bound_text"] = warning_text(quorvel::status::no_upper_bound);
    out["no_convergence_text"] = warning_text(quorvel::status::no_convergence);
    return out;
}
