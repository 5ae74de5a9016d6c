#include "front/plot/ma_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <quorvel/quorvel.hpp>

using quorvel::parallel_for;

namespace {

// A and M of counts as drawn (a zero already PSEUDOCOUNT).
void drawn_am(double x, double y, double n1, double n2, double *a, double *m) {
    const double xs = x / n1;
    const double ys = y / n2;
    *a = std::log2((xs + ys) / 2 * 1e6);
    *m = std::log2(ys / xs);
}

double drawn(int64_t count) { return count == 0 ? PSEUDOCOUNT : static_cast<double>(count); }

// A boundary between the counts y <= c and y > c at each x of the grid,
// as a smooth line: the log of the ratio y / x of the midpoints between c
// and c + 1 fitted by a straight line in log x over a few neighbours, then
// kept strictly between c and c + 1, so that the line still parts the two.
// (The midpoints themselves zigzag where counts are low.) c < 0: none.
plot_polyline boundary_line(const std::vector<int32_t> &xs, const std::vector<int64_t> &c, double n1,
                            double n2, uint32_t colour) {
    const size_t n = xs.size();
    std::vector<double> log_ratio(n, NAN);
    for (size_t k = 0; k < n; k++)
        if (c[k] >= 0 && c[k] < INT32_MAX)
            log_ratio[k] = std::log((drawn(c[k]) + drawn(c[k] + 1)) / 2 / drawn(xs[k]));
    constexpr size_t reach = 4;  // neighbours on each side, fewer near a stretch's ends
    plot_polyline line;
    line.colour = colour;
    line.x.assign(n, NAN);
    line.y.assign(n, NAN);
    for (size_t start = 0; start < n;) {
        if (std::isnan(log_ratio[start])) {
            start++;
            continue;
        }
        size_t end = start;
        while (end < n && !std::isnan(log_ratio[end])) end++;
        for (size_t k = start; k < end; k++) {
            // a straight line through the neighbours, in log x (so that a
            // stretch's ends keep its slope), taken at x
            const size_t from = k - std::min(reach, k - start), to = std::min(end - 1, k + reach);
            double st = 0, sv = 0, stt = 0, stv = 0;
            for (size_t j = from; j <= to; j++) {
                const double t = std::log(drawn(xs[j])) - std::log(drawn(xs[k]));
                st += t, sv += log_ratio[j], stt += t * t, stv += t * log_ratio[j];
            }
            const double m = static_cast<double>(to - from + 1), spread = m * stt - st * st;
            const double fitted = spread > 0 ? (sv * stt - st * stv) / spread : sv / m;
            const double lo = drawn(c[k]), hi = drawn(c[k] + 1), margin = (hi - lo) * 0.05;
            const double y =
                std::min(hi - margin, std::max(lo + margin, std::exp(fitted) * drawn(xs[k])));
            drawn_am(drawn(xs[k]), y, n1, n2, &line.x[k], &line.y[k]);
        }
        start = end;
    }
    return line;
}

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

void item_am(int32_t x, int32_t y, double n1, double n2, double *a, double *m) {
    drawn_am(drawn(x), drawn(y), n1, n2, a, m);
}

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

plot_picture ma_picture(const plot_input &in, plot_format format) {
    plot_picture p;
    p.style = in.style;
    p.frame = frame_of(in, format);
    p.legend = legend_of(in);
    p.labels = in.labels;
    p.axes.x_label = "A = log2 mean counts per million";
    p.axes.y_label = "M = log2 fold change (" + in.names[1] + " / " + in.names[0] + ")";
    p.axes.zero_line_y = true;
    // Every item's place, clamped into the plotting area, on the plot's threads.
    const plot_frame &f = p.frame;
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
            p.items.marker[i] = in.x[i] == 0   ? MARK_TRIANGLE_UP
                                : in.y[i] == 0 ? MARK_TRIANGLE_DOWN
                                               : MARK_CIRCLE;
        }
    });
    // The note, where there are zero counts (the ranges hold every item).
    if (std::any_of(p.items.marker.begin(), p.items.marker.end(), [](uint8_t m) { return m != MARK_CIRCLE; })) {
        char note[120];
        std::snprintf(note, sizeof note, "a zero count drawn as %g (triangles)", PSEUDOCOUNT);
        p.axes.note = note;
    }
    // The boundaries: between the last count not called up (upper) and the
    // first called (upper + 1), and between the last called down (lower)
    // and the first not called, at each x of the grid.
    if (!in.boundary.empty()) {
        std::vector<int32_t> xs;
        std::vector<int64_t> upper, lower;
        for (const boundary_point &b : in.boundary) {
            xs.push_back(b.x);
            upper.push_back(b.upper);
            lower.push_back(b.lower);
        }
        p.lines.push_back(boundary_line(xs, upper, in.n1, in.n2, UPPER_CURVE_COLOUR));
        p.lines.push_back(boundary_line(xs, lower, in.n1, in.n2, LOWER_CURVE_COLOUR));
    }
    return p;
}

bool draw_ma_plot(const plot_input &in, const char *path, plot_format format, std::string *error) {
    return draw_picture(ma_picture(in, format), path, format, error);
}
