#include "front/quorvel_table/plot_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/plot/ma_plot.h"
#include "front/quorvel_table/replacement_file.h"
#include "util/parallel.h"

using quorvel::detail::parallel_each;

namespace {

replacement *plot_file = nullptr;

// The x of the boundary curves: every count up to 64, then about 60 a
// doubling, up to the largest x of the table.
std::vector<int32_t> boundary_grid(const table &t) {
    const int32_t most = t.size() ? *std::max_element(t.x.begin(), t.x.end()) : 0;
    std::vector<int32_t> xs;
    for (double v = 0; v <= most; v = std::max(v + 1, v * 1.012)) xs.push_back(static_cast<int32_t>(v));
    if (xs.empty() || xs.back() != most) xs.push_back(most);
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

}  // namespace

void open_plot_temp(const options &o) { plot_file = begin_replacement("-plot", "plot", o.plot, o); }

void draw_plot(const options &o, const table &t, const quorvel::table_result &r,
               const char *sizes_source) {
    plot_input in;
    in.x = t.x.data();
    in.y = t.y.data();
    in.n = t.size();
    // The colours follow the calls the table has (-fdr's, else -sig's).
    const bool calls = !r.calls.empty();
    in.with_calls = calls;
    in.threads = o.threads;
    in.n1 = r.size1;
    in.n2 = r.size2;
    if (calls)
        in.rule = o.fdr_word ? std::string("q-value <= ") + o.fdr_word
                             : std::string("outside the interval at significance ") + o.sig_word;
    std::vector<uint8_t> kinds(t.size());
    for (size_t i = 0; i < t.size(); i++) {
        if (calls)
            kinds[i] = r.calls[i] == quorvel::change::up     ? KIND_UP
                       : r.calls[i] == quorvel::change::down ? KIND_DOWN
                                                             : KIND_NONE;
        else
            kinds[i] = r.q_value[i] <= 0.05 ? KIND_SIGNIFICANT : KIND_NONE;
    }
    in.kind = kinds.data();
    in.title = "MA plot of " + file_list(t);
    char subtitle[600], sizes[200] = "";
    if (o.norm != quorvel::normalisation::total)
        std::snprintf(sizes, sizeof sizes, ", effective sizes %.6g, %.6g (-norm %s)", r.size1,
                      r.size2, o.norm_word);
    std::snprintf(subtitle, sizeof subtitle, "library sizes n1 = %lld, n2 = %lld (%s)%s; %s",
                  static_cast<long long>(r.n1), static_cast<long long>(r.n2), sizes_source, sizes,
                  calls ? ("calls: " + in.rule).c_str()
                        : "q-value <= 0.05 highlighted (no -sig or -fdr)");
    in.subtitle = subtitle;
    if (o.sig) {
        const std::vector<int32_t> xs = boundary_grid(t);
        in.boundary.resize(xs.size());
        const quorvel::iterations rule =
            o.classic ? quorvel::iterations::classic : quorvel::iterations::extended;
        parallel_each(xs.size(), o.threads, [&](size_t j) {
            const quorvel::interval_result s =
                o.norm == quorvel::normalisation::total
                    ? quorvel::interval(xs[j], o.significance, r.n1, r.n2, rule)
                    : quorvel::interval_at_sizes(xs[j], o.significance, r.size1, r.size2, rule);
            const bool ok = quorvel::has_bounds(s.st);
            in.boundary[j] = boundary_point{xs[j], ok ? s.lower : -1, ok ? s.upper : -1};
        });
    }
    std::string error;
    if (!draw_ma_plot(in, replacement_path(plot_file), o.plot_as, &error))
        die("-plot %s: cannot draw: %s", o.plot, error.c_str());
}

void finish_plot() { finish_replacement(plot_file); }
