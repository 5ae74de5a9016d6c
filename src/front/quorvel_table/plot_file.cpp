#include "front/quorvel_table/plot_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/plot/library_label.h"
#include "front/plot/ma_plot.h"
#include "front/plot/volcano_plot.h"
#include "front/quorvel_table/replacement_file.h"

using quorvel::parallel_each;

namespace {

// The MA plot (-plot) and the volcano plot (-volcano), each drawn into a
// temporary of its own.
struct plot_target {
    const char *path = nullptr;    // as given; null: not asked for
    plot_format format = PLOT_PNG;
    replacement *file = nullptr;
};
plot_target targets[2];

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

void open_plot_temp(const options &o) {
    targets[0] = plot_target{o.plot, o.plot_as, nullptr};
    targets[1] = plot_target{o.volcano, o.volcano_as, nullptr};
    if (o.plot) targets[0].file = begin_replacement("-plot", "plot", o.plot, o);
    if (o.volcano) targets[1].file = begin_replacement("-volcano", "plot", o.volcano, o);
}

namespace {

// A file's name without its folder and its extensions (.gz, then .txt,
// .tsv, .csv, .counts): ctrl for data/ctrl.counts.txt.gz.
std::string library_name(const char *path) {
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    for (const char *ext : {".gz", ".bgz", ".txt", ".tsv", ".csv", ".counts", ".txt"}) {
        const size_t n = std::strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) name.erase(name.size() - n);
    }
    return name;
}

// The libraries' names: -join's files, the header's names of the chosen
// count columns (joined by + where replicates are summed) or of a
// three-column file's counts, else "library 1" and "library 2".
void library_names(const options &o, const table &t, std::string names[2]) {
    names[0] = "library 1";
    names[1] = "library 2";
    std::string found[2];
    if (o.join[0]) {
        found[0] = library_name(o.join[0]);
        found[1] = library_name(o.join[1]);
    } else if (!t.notes.empty() && t.notes[0].chosen) {
        const file_notes &n = t.notes[0];
        for (int k = 0; k < 2; k++)
            for (int column : n.library[k]) {
                const size_t at = static_cast<size_t>(column) - 1;
                if (column < 1 || at >= n.names.size() || n.names[at].empty()) {
                    found[k].clear();
                    break;
                }
                found[k] += (found[k].empty() ? "" : "+") + library_label(n.names[at]);
            }
    } else if (!t.notes.empty() && t.notes[0].first_is_header) {
        std::vector<std::string> fields(1);
        for (char c : t.notes[0].first_text) {
            if (c == '\t') fields.emplace_back();
            else fields.back() += c;
        }
        if (fields.size() == 3) found[0] = library_label(fields[1]), found[1] = library_label(fields[2]);
    }
    drop_shared_ending(found);
    if (!found[0].empty() && !found[1].empty() && found[0] != found[1])
        names[0] = found[0], names[1] = found[1];
}

// How the items are called, and the kinds that say it: the table's calls
// (by -sig's interval or -fdr's q-values) where it has them, else q-value
// <= 0.05 in the direction of the smaller tail.
struct calls_of_table {
    std::vector<uint8_t> kinds;
    std::string rule;     // for the legend
    double threshold_p;   // the two-sided p-value where calls begin; -1: none
};

calls_of_table calls_of(const table &t, const quorvel::table_options &to,
                        const quorvel::table_result &r, const char *sig_word) {
    calls_of_table c;
    c.kinds.resize(t.size());
    char text[120];
    double q_level = 0.05;
    if (r.calls.size() == t.size()) {
        for (size_t i = 0; i < t.size(); i++)
            c.kinds[i] = r.calls[i] == quorvel::change::up     ? KIND_UP
                         : r.calls[i] == quorvel::change::down ? KIND_DOWN
                                                               : KIND_NONE;
        if (to.fdr > 0) {
            q_level = to.fdr;
        } else {
            std::snprintf(text, sizeof text, "beyond the boundaries at %s", sig_word);
            c.rule = text;
            c.threshold_p = to.significance;
            return c;
        }
    } else {
        for (size_t i = 0; i < t.size(); i++)
            c.kinds[i] = !(r.q_value[i] <= q_level)           ? KIND_NONE
                         : r.p_upper[i] < r.p_lower[i] ? KIND_UP
                                                               : KIND_DOWN;
    }
    std::snprintf(text, sizeof text, "q-value <= %g", q_level);
    c.rule = text;
    // Called items are those with p at most the largest called p.
    c.threshold_p = -1;
    for (size_t i = 0; i < t.size(); i++)
        if (c.kinds[i] != KIND_NONE) c.threshold_p = std::max(c.threshold_p, r.p_two_sided[i]);
    return c;
}

// The `count` most significant items (smallest log10 of the two-sided p,
// which stays finite where p underflows to 0), by identifier.
std::vector<plot_label> most_significant(const table &t, const quorvel::table_result &r,
                                         long count) {
    const std::vector<double> &p = r.log10_p;
    std::vector<size_t> order;
    for (size_t i = 0; i < t.size(); i++)
        if (!std::isnan(p[i])) order.push_back(i);
    const size_t n = std::min(order.size(), static_cast<size_t>(std::max(0L, count)));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](size_t a, size_t b) { return p[a] < p[b] || (p[a] == p[b] && a < b); });
    std::vector<plot_label> labels;
    for (size_t k = 0; k < n; k++) {
        size_t length;
        const char *id = t.id(order[k], &length);
        labels.push_back(plot_label{order[k], std::string(id, length)});
    }
    return labels;
}

void draw_ma(const options &o, const table &t, const quorvel::table_options &to,
             const quorvel::table_result &r, const calls_of_table &c, const std::string names[2],
             const std::string &subtitle) {
    plot_input in;
    in.x = t.x.data();
    in.y = t.y.data();
    in.n = t.size();
    in.with_calls = true;
    in.threads = o.threads;
    in.n1 = r.size1;
    in.n2 = r.size2;
    in.kind = c.kinds.data();
    in.names[0] = names[0];
    in.names[1] = names[1];
    in.call_rule = c.rule;
    in.style.title = o.plot_title ? o.plot_title : "MA plot of " + file_list(t);
    in.style.subtitle = subtitle;
    in.style.width_in = o.plot_width;
    in.style.height_in = o.plot_height;
    in.labels = most_significant(t, r, o.plot_labels);
    if (to.interval && !(to.fdr > 0)) {
        in.boundary_level = o.sig_word;
        const std::vector<int32_t> xs = boundary_grid(t);
        in.boundary.resize(xs.size());
        parallel_each(xs.size(), o.threads, [&](size_t j) {
            const quorvel::interval_result s =
                to.norm == quorvel::normalisation::total
                    ? quorvel::interval(xs[j], to.significance, r.n1, r.n2, to.rule)
                    : quorvel::interval_at_sizes(xs[j], to.significance, r.size1, r.size2, to.rule);
            const bool ok = quorvel::has_bounds(s.st);
            in.boundary[j] = boundary_point{xs[j], ok ? s.lower : -1, ok ? s.upper : -1};
        });
    }
    std::string error;
    if (!draw_ma_plot(in, replacement_path(targets[0].file), targets[0].format, &error))
        die("-plot %s: cannot draw: %s", o.plot, error.c_str());
}

// The volcano of the items with a p-value: the table's log2 fold change
// and log10 p.
void draw_volcano(const options &o, const table &t, const quorvel::table_result &r,
                  const calls_of_table &c, const std::string names[2], const std::string &subtitle) {
    std::vector<double> fc, lp;
    std::vector<uint8_t> kinds;
    std::vector<size_t> kept;  // items with a p-value
    for (size_t i = 0; i < t.size(); i++) {
        if (std::isnan(r.p_two_sided[i])) continue;
        fc.push_back(r.log2_fold_change[i]);
        lp.push_back(r.log10_p[i]);
        kinds.push_back(c.kinds[i]);
        kept.push_back(i);
    }
    volcano_input in;
    in.log2_fold_change = fc.data();
    in.log10_p = lp.data();
    in.n = fc.size();
    in.kind = kinds.data();
    in.names[0] = names[0];
    in.names[1] = names[1];
    in.call_rule = c.rule;
    in.threshold_p = c.threshold_p;
    in.style.title = o.plot_title ? o.plot_title : "Volcano plot of " + file_list(t);
    in.style.subtitle = subtitle;
    in.style.width_in = o.plot_width;
    in.style.height_in = o.plot_height;
    for (plot_label l : most_significant(t, r, o.plot_labels)) {
        l.item = static_cast<size_t>(std::lower_bound(kept.begin(), kept.end(), l.item) - kept.begin());
        in.labels.push_back(l);
    }
    std::string error;
    if (!draw_volcano_plot(in, replacement_path(targets[1].file), targets[1].format, &error))
        die("-volcano %s: cannot draw: %s", o.volcano, error.c_str());
}

}  // namespace

void draw_plot(const options &o, const table &t, const quorvel::table_options &to,
               const quorvel::table_result &r, const char *sizes_source) {
    const calls_of_table c = calls_of(t, to, r, o.sig_word);
    std::string names[2];
    library_names(o, t, names);
    char subtitle[600];
    const int used = std::snprintf(subtitle, sizeof subtitle,
                                   "library sizes %s: n1 = %lld, %s: n2 = %lld (%s)",
                                   names[0].c_str(), static_cast<long long>(r.n1), names[1].c_str(),
                                   static_cast<long long>(r.n2), sizes_source);
    if (to.norm != quorvel::normalisation::total && used > 0 &&
        static_cast<size_t>(used) < sizeof subtitle)
        std::snprintf(subtitle + used, sizeof subtitle - static_cast<size_t>(used),
                      ", effective %.0f and %.0f (-norm %s)", r.size1, r.size2, o.norm_word);
    if (o.plot) draw_ma(o, t, to, r, c, names, subtitle);
    if (o.volcano) draw_volcano(o, t, r, c, names, subtitle);
}
