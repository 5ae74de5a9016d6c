/*
 * Turns per-item fold changes and log10 p-values into a picture of fold change against -log10 p,
 * and draws it to a file. The y range is chosen first, and cut where a few extreme p-values would
 * flatten the rest. The frame is built from that range and the legend's text, then items are
 * placed through the frame. Items above the range stay visible as triangles on the top edge.
 */
#include "front/plot/volcano_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::vector<legend_entry> legend_of(const volcano_input &in) {
    const kind_legend kinds(in.kind, in.n);
    std::vector<legend_entry> entries;
    auto add = [&](plot_kind k, const std::string &name) { entries.push_back(kinds.entry(k, name)); };
    add(KIND_UP, "up in " + in.names[1]);
    add(KIND_DOWN, "down in " + in.names[1]);
    add(KIND_NONE, "not called");
    if (!in.call_rule.empty()) entries.push_back(legend_entry{"called: " + in.call_rule, 0xffffff, {}, false});
    if (in.threshold_p > 0) {
        char text[80];
        std::snprintf(text, sizeof text, "p-value %.3g: where calls begin", in.threshold_p);
        // Same grey and dashes as the line volcano_picture draws; both appear only for a threshold
        // above 0.
        entries.push_back(legend_entry{text, 0, {0x555555}, true});
    }
    return entries;
}

// A log10 of 0 (p = 1) would negate to -0.0, so it is returned as plain 0.
double minus_log10(double v) { return v == 0 ? 0.0 : -v; }

// The top of the y axis, and whether items beyond it are cut off.
double y_top(const volcano_input &in, bool *capped) {
    std::vector<double> v;
    for (size_t i = 0; i < in.n; i++)
        if (std::isfinite(in.log10_p[i])) v.push_back(minus_log10(in.log10_p[i]));
    const double line = in.threshold_p > 0 ? -std::log10(in.threshold_p) : 0;
    double top = std::max(1.0, line), bulk = top;
    if (!v.empty()) {
        top = std::max(top, *std::max_element(v.begin(), v.end()));
        // Index of the 99th percentile, rounded down: 201 values give 198, and 100 give 98, so a
        // single extreme value does not set bulk.
        const auto at = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) * 99 / 100);
        std::nth_element(v.begin(), at, v.end());
        bulk = std::max(bulk, *at);
    }
    *capped = top > 2 * VOLCANO_CAP * bulk;
    return *capped ? VOLCANO_CAP * bulk : top * 1.05;
}

}  // namespace

std::vector<std::string> volcano_legend_lines(const volcano_input &in) { return legend_texts(legend_of(in)); }

plot_frame volcano_frame(const volcano_input &in, plot_format format) {
    double fc = 1;
    for (size_t i = 0; i < in.n; i++)
        if (std::isfinite(in.log2_fold_change[i])) fc = std::max(fc, std::fabs(in.log2_fold_change[i]));
    bool capped;
    const double top = y_top(in, &capped);
    // Symmetric, so no change sits in the middle: a largest change of 2.3 gives -3.5 to 3.5. As fc
    // starts at 1, empty input still has a range.
    const double x_max = std::ceil(fc) + 0.5;
    return frame_for(in.style, format, -x_max, x_max, 0, top, volcano_legend_lines(in));
}

plot_picture volcano_picture(const volcano_input &in, plot_format format) {
    plot_picture p;
    p.style = in.style;
    // Must come before the items, whose positions are computed from it.
    p.frame = volcano_frame(in, format);
    p.legend = legend_of(in);
    p.labels = in.labels;
    p.axes.x_label = "log2 fold change (" + in.names[1] + " / " + in.names[0] + ")";
    p.axes.y_label = "-log10 p-value (two-sided)";
    p.axes.zero_line_x = true;
    const plot_frame &f = p.frame;
    p.items.px.resize(in.n);
    p.items.py.resize(in.n);
    p.items.marker.resize(in.n);
    // Borrowed, not copied: the input's kinds must outlive the picture.
    p.items.kind = in.kind;
    size_t beyond = 0;
    for (size_t i = 0; i < in.n; i++) {
        const double v = minus_log10(in.log10_p[i]);
        const double fc = in.log2_fold_change[i];
        // A p-value of 0 has an infinite -log10, so it counts as beyond the axis.
        const bool inside = std::isfinite(v) && v <= f.y_max;
        beyond += !inside;
        p.items.px[i] = static_cast<float>(std::min(f.right, std::max(f.left, f.px(std::isfinite(fc) ? fc : 0))));
        p.items.py[i] = static_cast<float>(inside ? f.py(v) : f.top);
        p.items.marker[i] = inside ? MARK_CIRCLE : MARK_TRIANGLE_UP;
    }
    if (beyond) {
        char note[120];
        std::snprintf(note, sizeof note, "%zu item%s with -log10 p beyond %.4g: at the top edge (triangles)",
                      beyond, beyond == 1 ? "" : "s", f.y_max);
        p.axes.note = note;
    }
    if (in.threshold_p > 0) {
        plot_polyline line;
        line.colour = 0x555555;
        line.dashed = true;
        // The threshold is a plain p-value, unlike the items' log10 values: 0.01 lies at 2.
        const double at = -std::log10(in.threshold_p);
        line.x = {f.x_min, f.x_max};
        line.y = {at, at};
        p.lines.push_back(line);
    }
    return p;
}

bool draw_volcano_plot(const volcano_input &in, const char *path, plot_format format,
                       std::string *error) {
    return draw_picture(volcano_picture(in, format), path, format, error);
}
