/*
 * Turns an item table's log2 fold changes and log10 p-values into a picture: volcano_frame sizes
 * the axes from the finite values, draw_volcano_plot places each item within that frame, and
 * draw_picture writes the result. One function builds the legend both for drawing and, as texts,
 * for sizing the frame, so the two cannot drift apart. The input arrays are only read, and each
 * must hold n values.
 */
#include "front/plot/volcano_plot.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<legend_entry> legend_of(const volcano_input &in) {
    const kind_legend kinds(in.kind, in.n);
    std::vector<legend_entry> entries;
    auto add = [&](plot_kind k, const std::string &name) { entries.push_back(kinds.entry(k, name)); };
    add(KIND_UP, "up in " + in.names[1]);
    add(KIND_DOWN, "down in " + in.names[1]);
    add(KIND_NONE, "not called");
    if (!in.call_rule.empty()) entries.push_back(legend_entry{"called: " + in.call_rule, 0xffffff, {}, false});
    // The same test guards the threshold line in draw_volcano_plot, so the legend and the line
    // appear together or not at all.
    if (in.threshold_p > 0) {
        char text[80];
        std::snprintf(text, sizeof text, "p-value %.3g: where calls begin", in.threshold_p);
        entries.push_back(legend_entry{text, 0, {0x555555}, true});
    }
    return entries;
}

// A p-value of 1 has log10 0, and plain negation would make that -0.0. An infinity stays infinite
// and a NaN stays NaN, which the callers test for.
double minus_log10(double v) { return v == 0 ? 0.0 : -v; }

}  // namespace

std::vector<std::string> volcano_legend_lines(const volcano_input &in) { return legend_texts(legend_of(in)); }

plot_frame volcano_frame(const volcano_input &in, plot_format format) {
    // Starting at 1 keeps both axes from collapsing when the table is empty or has no finite
    // value.
    double fc = 1, top = 1;
    for (size_t i = 0; i < in.n; i++) {
        if (std::isfinite(in.log2_fold_change[i])) fc = std::max(fc, std::fabs(in.log2_fold_change[i]));
        if (std::isfinite(in.log10_p[i])) top = std::max(top, minus_log10(in.log10_p[i]));
    }
    // Keeps the threshold line inside the frame even when no item reaches it: p = 0.001 needs a
    // top of at least 3.
    if (in.threshold_p > 0) top = std::max(top, -std::log10(in.threshold_p));
    // Symmetric about 0 and at least half a unit wider than the largest change: 2.3 gives ceil 3 +
    // 0.5, an axis from -3.5 to 3.5.
    const double x_max = std::ceil(fc) + 0.5;
    return frame_for(in.style, format, -x_max, x_max, 0, top * 1.05, volcano_legend_lines(in));
}

bool draw_volcano_plot(const volcano_input &in, const char *path, plot_format format,
                       std::string *error) {
    plot_picture p;
    p.style = in.style;
    p.frame = volcano_frame(in, format);
    p.legend = legend_of(in);
    p.labels = in.labels;
    p.axes.x_label = "log2 fold change (" + in.names[1] + " / " + in.names[0] + ")";
    p.axes.y_label = "-log10 p-value (two-sided)";
    p.axes.note = "a p-value beyond the range: at the top edge (triangles)";
    p.axes.zero_line_x = true;
    const plot_frame &f = p.frame;
    p.items.px.resize(in.n);
    p.items.py.resize(in.n);
    p.items.marker.resize(in.n);
    p.items.kind = in.kind;
    for (size_t i = 0; i < in.n; i++) {
        const double v = minus_log10(in.log10_p[i]);
        const double fc = in.log2_fold_change[i];
        // A fold change that is not finite is placed at 0, so the clamp only ever sees a number
        // made from a finite one.
        p.items.px[i] = static_cast<float>(std::min(f.right, std::max(f.left, f.px(std::isfinite(fc) ? fc : 0))));
        p.items.py[i] = static_cast<float>(std::isfinite(v) ? f.py(v) : f.top);
        p.items.marker[i] = std::isfinite(v) ? MARK_CIRCLE : MARK_TRIANGLE_UP;
    }
    if (in.threshold_p > 0) {
        plot_polyline line;
        line.colour = 0x555555;
        line.dashed = true;
        const double at = -std::log10(in.threshold_p);
        line.x = {f.x_min, f.x_max};
        line.y = {at, at};
        p.lines.push_back(line);
    }
    return draw_picture(p, path, format, error);
}
