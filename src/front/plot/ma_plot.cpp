/*
 * Draws a table's items as a scatter of log2 fold change M against log2 mean abundance A. The
 * plotting frame is computed first, from the extremes of A and M over all the items and from the
 * legend's text; only then can items and boundary curves be turned into places on it. One function
 * gives A and M for the range, the points and the curves alike, so the three agree. The finished
 * picture goes to the shared drawing code, whose result is returned.
 */
#include "front/plot/ma_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/parallel.h"

using quorvel::detail::parallel_for;

// A zero count is replaced before dividing, so with positive sizes both logarithms stay finite.
// With n1 = n2 = 1e6, x = 1 and y = 4 give A = log2(2.5), about 1.32, and M = 2.
void item_am(int32_t x, int32_t y, double n1, double n2, double *a, double *m) {
    const double xs = (x == 0 ? PSEUDOCOUNT : x) / n1;
    const double ys = (y == 0 ? PSEUDOCOUNT : y) / n2;
    *a = std::log2((xs + ys) / 2 * 1e6);
    *m = std::log2(ys / xs);
}

namespace {

// Both the frame's legend text and the drawn legend come from here, so the room reckoned for it
// matches what is drawn. Entries appear in the order they are added.
std::vector<legend_entry> legend_of(const plot_input &in) {
    const kind_legend kinds(in.kind, in.n);
    std::vector<legend_entry> entries;
    auto add = [&](plot_kind k, const std::string &name) { entries.push_back(kinds.entry(k, name)); };
    if (in.with_calls) {
        add(KIND_UP, "up in " + in.names[1]);
        add(KIND_DOWN, "down in " + in.names[1]);
        add(KIND_NONE, "not called");
    } else {
        add(KIND_SIGNIFICANT, "q-value <= 0.05");
        add(KIND_NONE, "other");
    }
    if (!in.call_rule.empty()) entries.push_back(legend_entry{"called: " + in.call_rule, 0xffffff, {}, false});
    if (!in.boundary.empty()) {
        legend_entry e;
        e.text = "boundary of significance at " + in.boundary_level;
        e.lines = {UPPER_CURVE_COLOUR, LOWER_CURVE_COLOUR};
        entries.push_back(e);
    }
    return entries;
}

}  // namespace

std::vector<std::string> legend_lines(const plot_input &in) { return legend_texts(legend_of(in)); }

plot_frame frame_of(const plot_input &in, plot_format format) {
    // The ranges, each thread over its own part.
    const int parts = std::max(1, in.threads);
    // Starting values that any item replaces, except that the largest |M| starts at 1, so the M
    // axis reaches at least 1.5 either way.
    std::vector<double> lo(static_cast<size_t>(parts), INFINITY), hi(lo.size(), -INFINITY),
        mm(lo.size(), 1);
    parallel_for(static_cast<size_t>(parts), parts, [&](size_t pb, size_t pe) {
        for (size_t k = pb; k < pe; k++) {
            // (locals: neighbouring elements of lo, hi, mm share cache lines)
            double l = INFINITY, h = -INFINITY, mx = 1;
            // Each part ends where the next begins, so every item is read once: 10 items in 4
            // parts split at 0, 2, 5, 7 and 10.
            for (size_t i = in.n * k / parts; i < in.n * (k + 1) / parts; i++) {
                double a, m;
                item_am(in.x[i], in.y[i], in.n1, in.n2, &a, &m);
                l = std::min(l, a);
                h = std::max(h, a);
                mx = std::max(mx, std::fabs(m));
            }
            lo[k] = l;
            hi[k] = h;
            mm[k] = mx;
        }
    });
    double a_lo = *std::min_element(lo.begin(), lo.end());
    double a_hi = *std::max_element(hi.begin(), hi.end());
    const double m_abs = *std::max_element(mm.begin(), mm.end());
    // Without items the range is still INFINITY to -INFINITY; 0 for both gives an A axis from -0.5
    // to 0.5.
    if (!(a_lo <= a_hi)) a_lo = a_hi = 0;
    // The M range is symmetric about 0: a largest |M| of 2.3 gives -3.5 to 3.5.
    const double m_max = std::ceil(m_abs) + 0.5;
    return frame_for(in.style, format, std::floor(a_lo) - 0.5, std::ceil(a_hi) + 0.5, -m_max,
                     m_max, legend_lines(in));
}

bool draw_ma_plot(const plot_input &in, const char *path, plot_format format, std::string *error) {
    plot_picture p;
    p.style = in.style;
    p.frame = frame_of(in, format);
    p.legend = legend_of(in);
    p.labels = in.labels;
    p.axes.x_label = "A = log2 mean counts per million";
    p.axes.y_label = "M = log2 fold change (" + in.names[1] + " / " + in.names[0] + ")";
    char note[120];
    std::snprintf(note, sizeof note,
                  "a zero count drawn as %g (triangles); beyond the range: at its edge", PSEUDOCOUNT);
    p.axes.note = note;
    p.axes.zero_line_y = true;
    // Every item's place, clamped into the plotting area, on the plot's threads.
    const plot_frame &f = p.frame;
    // Sized before the threads start, so that each writes only its own elements and nothing is
    // reallocated under them.
    p.items.px.resize(in.n);
    p.items.py.resize(in.n);
    p.items.marker.resize(in.n);
    p.items.kind = in.kind;
    parallel_for(in.n, in.threads, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
            double a, m;
            item_am(in.x[i], in.y[i], in.n1, in.n2, &a, &m);
            p.items.px[i] = static_cast<float>(f.px(a));
            p.items.py[i] = static_cast<float>(std::min(f.bottom, std::max(f.top, f.py(m))));
            // x is tested first, so an item with both counts 0 gets the upward triangle.
            p.items.marker[i] = in.x[i] == 0   ? MARK_TRIANGLE_UP
                                : in.y[i] == 0 ? MARK_TRIANGLE_DOWN
                                               : MARK_CIRCLE;
        }
    });
    // The boundaries: the first count called up (upper + 1) and the last
    // called down (lower), for each x of the grid.
    for (int side = 0; side < 2 && !in.boundary.empty(); side++) {
        plot_polyline line;
        line.colour = side == 0 ? UPPER_CURVE_COLOUR : LOWER_CURVE_COLOUR;
        for (const boundary_point &b : in.boundary) {
            // Widened to 64 bits because an upper bound of 2^31 - 1 plus 1 would overflow int32_t.
            // An upper of 12 is drawn at 13; a missing one stays -1 and gets no place.
            const int64_t y = side == 0 ? (b.upper < 0 ? -1 : int64_t{b.upper} + 1) : b.lower;
            double a = NAN, m = NAN;
            if (y > 0 && y <= INT32_MAX)  // (a count of 0 has no M)
                item_am(b.x, static_cast<int32_t>(y), in.n1, in.n2, &a, &m);
            // A point without a place is still added, as NaN, so each curve keeps one point per x
            // of the grid.
            line.x.push_back(a);
            line.y.push_back(m);
        }
        p.lines.push_back(line);
    }
    return draw_picture(p, path, format, error);
}
