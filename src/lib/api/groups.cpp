// The public face of the replicate groups: checks the design, then calls
// the sizes, the dispersion estimates and the group test.
#include <quorvel/quorvel.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "lib/api/exception_status.h"
#include "lib/stats/dispersion.h"
#include "lib/stats/group_test.h"
#include "lib/stats/qvalue.h"
#include "lib/stats/table_stats.h"

namespace quorvel {

namespace {

using namespace detail;

// Fills the dispersion when nothing was estimated, and the q-values until the correction writes
// them.
constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// Groups 0 .. G-1, G >= 2, each of one library or more.
status check_design(const int32_t *const *columns, size_t items, size_t libraries, const int *group) {
    // Starting with two slots refuses a design without group 1: groups {0, 0} count as {2, 0}. A
    // gap is refused the same way: {0, 2, 2} counts as {1, 0, 2}.
    std::vector<size_t> in(2, 0);
    for (size_t j = 0; j < libraries; j++) {
        // Groups without gaps can't outnumber the libraries, so a number at or past the library
        // count is refused at once, which also bounds the resize below. The sign is tested before
        // the cast to size_t.
        if (group[j] < 0 || static_cast<size_t>(group[j]) >= libraries) return status::bad_groups;
        if (in.size() <= static_cast<size_t>(group[j])) in.resize(static_cast<size_t>(group[j]) + 1, 0);
        in[static_cast<size_t>(group[j])]++;
    }
    for (size_t k : in)
        if (k == 0) return status::bad_groups;
    for (size_t j = 0; j < libraries; j++)
        for (size_t i = 0; i < items; i++)
            if (columns[j][i] < 0) return status::bad_count;
    return status::ok;
}

// (sizes_only: the sizes and the common size alone, for a dispersion given;
// given_sizes: the sizes in place of the normalisation's.)
status estimate(const int32_t *const *columns, size_t items, size_t libraries, const int *group,
                normalisation norm, bool tagwise, double prior_df, int threads, dispersion_result *r,
                bool sizes_only = false, const double *given_sizes = nullptr) {
    r->sizes.assign(libraries, 0);
    // Called even when sizes are given, because it also fills empty_library and may refuse the
    // counts; the next step then replaces only the sizes.
    status s = library_sizes(columns, items, libraries, norm, r->sizes.data(), &r->empty_library);
    if (s != status::ok) return s;
    if (given_sizes) r->sizes.assign(given_sizes, given_sizes + libraries);
    const library_groups g = make_groups(group, libraries);
    r->common_size = common_size(r->sizes.data(), libraries);
    // Leaves before the one-library check, so a design with a single library in each group still
    // works when the dispersion is given.
    if (sizes_only) {
        r->common_dispersion = NA;
        r->tagwise.clear();
        r->pseudo_counts.clear();
        return status::ok;
    }
    // check_design has ruled out empty groups, so equality means exactly one library in each: two
    // libraries in two groups stop here, three in two go on. The sizes and the common size are
    // already in the result by then.
    if (libraries <= g.members.size()) {  // one library a group: nothing to estimate from
        r->common_dispersion = NA;
        r->tagwise.clear();
        r->pseudo_counts.clear();
        return status::one_library_groups;
    }
    // This picks the overload that takes sizes and library_groups, not the public function of the
    // same name below.
    dispersion_estimates e = estimate_dispersions(columns, items, r->sizes.data(), g, tagwise, prior_df, threads);
    r->common_dispersion = e.common;
    r->tagwise = std::move(e.tagwise);
    r->pseudo_counts = std::move(e.pseudo);
    return status::ok;
}

}  // namespace

status estimate_dispersions(const int32_t *const *columns, size_t items, size_t libraries,
                            const int *group, normalisation norm, bool tagwise, double prior_df,
                            dispersion_result *result, int threads) {
    status s = check_design(columns, items, libraries, group);
    if (s != status::ok) return s;
    try {
        return estimate(columns, items, libraries, group, norm, tagwise, prior_df, threads < 1 ? 1 : threads, result);
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    }
}

status compute_group_table(const int32_t *const *columns, size_t items, size_t libraries,
                           const int *group, const group_options &o, group_table_result *r) {
    // The checks down to the try block run before anything is written to *r. A refusal after them
    // can leave *r partly filled, so callers should go by the status.
    status s = check_design(columns, items, libraries, group);
    if (s != status::ok) return s;
    const bool given = o.dispersion == dispersion_choice::given;
    // Dispersions per item take precedence, and o.given is then not looked at. The conditions here
    // and below are written as a negated "greater than zero", so that a NaN fails them too.
    if (given && !o.item_dispersions && !(o.given > 0 && std::isfinite(o.given))) return status::bad_dispersion;
    if (given && o.item_dispersions)
        for (size_t i = 0; i < items; i++)
            if (!(o.item_dispersions[i] > 0 && std::isfinite(o.item_dispersions[i]))) return status::bad_dispersion;
    if (o.sizes)
        for (size_t j = 0; j < libraries; j++)
            if (!(o.sizes[j] > 0 && std::isfinite(o.sizes[j]))) return status::negative_size;
    // An fdr of 0 asks for no calls; otherwise it must lie strictly between 0 and 1, which also
    // turns away NaN.
    if (o.fdr != 0 && !(o.fdr > 0 && o.fdr < 1)) return status::bad_fdr;
    if (o.min_count < 0) return status::bad_min_count;
    try {
        const int threads = o.threads < 1 ? 1 : o.threads;
        // With a dispersion given, estimate() stops after the sizes, and the tagwise flag and
        // prior_df go unused.
        s = estimate(columns, items, libraries, group, o.norm, o.dispersion == dispersion_choice::tagwise,
                     o.prior_df, threads, &r->estimate, given, o.sizes);
        if (s != status::ok) return s;
        // Whatever the choice, the test gets one dispersion for each item: a single value is
        // repeated, and tagwise values are copied so that r->estimate keeps its own.
        r->dispersion = given && o.item_dispersions ? std::vector<double>(o.item_dispersions, o.item_dispersions + items)
                        : given ? std::vector<double>(items, o.given)
                        : o.dispersion == dispersion_choice::common
                            ? std::vector<double>(items, r->estimate.common_dispersion)
                            : r->estimate.tagwise;
        // The test compares groups 0 and 1 alone (further groups served the
        // estimate), at the common size of their libraries, as edgeR's
        // exactTest of a DGEList's first two groups.
        std::vector<const int32_t *> pair_columns;
        std::vector<double> pair_sizes;
        std::vector<int> pair_group;
        // The three vectors grow together, so one index means the same library in each. Only
        // groups 0 and 1 remain, and check_design made sure that both have a library, which the
        // use of g.members[0] and g.members[1] below relies on.
        for (size_t j = 0; j < libraries; j++)
            if (group[j] < 2) {
                pair_columns.push_back(columns[j]);
                pair_sizes.push_back(r->estimate.sizes[j]);
                pair_group.push_back(group[j]);
            }
        const library_groups g = make_groups(pair_group.data(), pair_group.size());
        const double pair_common = common_size(pair_sizes.data(), pair_sizes.size());
        table_result &t = r->table;
        std::vector<double> sum1(items), sum2(items), log_smaller(items);
        t.p_lower.assign(items, 0);
        t.p_upper.assign(items, 0);
        t.p_two_sided.assign(items, 0);
        group_tails(pair_columns.data(), items, pair_sizes.data(), g, r->dispersion.data(), pair_common,
                    sum1.data(), sum2.data(), t.p_lower.data(), t.p_upper.data(), t.p_two_sided.data(),
                    log_smaller.data(), threads);
        r->sum1.resize(items);
        r->sum2.resize(items);
        for (size_t i = 0; i < items; i++) {
            // The sums arrive as doubles and are compared before the cast, since converting a
            // double beyond the range of int32_t is undefined behaviour.
            if (sum1[i] > std::numeric_limits<int32_t>::max() || sum2[i] > std::numeric_limits<int32_t>::max())
                return status::size_overflow;
            r->sum1[i] = static_cast<int32_t>(sum1[i]);
            r->sum2[i] = static_cast<int32_t>(sum2[i]);
        }
        // These totals add up the raw counts in 64 bits, whereas sum1 and sum2 come from the test.
        int64_t n1 = 0, n2 = 0;
        for (size_t j = 0; j < libraries; j++)
            if (group[j] < 2)
                for (size_t i = 0; i < items; i++) (group[j] == 0 ? n1 : n2) += columns[j][i];
        t.n1 = n1;
        t.n2 = n2;
        // A group's size is its number of libraries times the common size: three libraries at
        // 1,000,000 make 3,000,000.
        t.size1 = static_cast<double>(g.members[0].size()) * pair_common;
        t.size2 = static_cast<double>(g.members[1].size()) * pair_common;
        t.log10_p.resize(items);
        t.flags.assign(items, 0);
        t.left_out = 0;
        // The threshold is at least 1, so an item with 0 in both groups is left out even when
        // min_count is 0.
        const int64_t least = o.min_count > 1 ? o.min_count : 1;
        std::vector<char> has(items);
        for (size_t i = 0; i < items; i++) {
            const double p = t.p_two_sided[i];
            // Below the smallest normal double, p loses digits or becomes 0, so the logarithm is
            // rebuilt from log_smaller: double it, cap at p = 1, change to base 10. With
            // log_smaller at -1000 this gives (0.693 - 1000) / 2.3026, about -433.99, where
            // log10(p) would be minus infinity.
            t.log10_p[i] = p >= std::numeric_limits<double>::min()
                               ? std::log10(p)
                               : std::fmin(0.0, std::log(2.0) + log_smaller[i]) / std::log(10.0);
            // Both sums are widened first, as two int32_t values may add up to more than int32_t
            // holds.
            const bool out = int64_t{r->sum1[i]} + int64_t{r->sum2[i]} < least;
            has[i] = !out;
            if (out) {
                t.flags[i] |= left_out;
                t.left_out++;
            }
        }
        t.q_value.assign(items, NA);
        std::unique_ptr<bool[]> in(new bool[items ? items : 1]);
        for (size_t i = 0; i < items; i++) in[i] = has[i] != 0;
        bh_qvalues(t.p_two_sided.data(), in.get(), items, t.q_value.data(), threads);
        effect_columns(r->sum1.data(), r->sum2.data(), items, t.size1, t.size2, threads, &t);
        // A result may be reused from an earlier call, so these are emptied; calls is filled again
        // only when an fdr was asked for, and needs the q-values to be in place.
        t.lower.clear();
        t.upper.clear();
        t.calls.clear();
        if (o.fdr > 0) fdr_calls(t, o.fdr, &t.calls);
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

}  // namespace quorvel
