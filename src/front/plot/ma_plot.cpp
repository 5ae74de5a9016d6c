#include "front/plot/ma_plot.h"

#include "util/parallel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#ifdef QUORVEL_HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#endif

using quorvel::detail::parallel_for;

namespace {

bool ends_with(const char *s, const char *suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

const char *const kKindNames[KIND_COUNT] = {"none", "up", "down", "q-value <= 0.05"};

}  // namespace

bool plot_format_of(const char *path, plot_format *format) {
    if (ends_with(path, ".png")) *format = PLOT_PNG;
    else if (ends_with(path, ".svg")) *format = PLOT_SVG;
    else if (ends_with(path, ".pdf")) *format = PLOT_PDF;
    else return false;
    return true;
}

void item_am(int32_t x, int32_t y, int64_t n1, int64_t n2, double *a, double *m) {
    const double xs = (x == 0 ? PSEUDOCOUNT : x) / static_cast<double>(n1);
    const double ys = (y == 0 ? PSEUDOCOUNT : y) / static_cast<double>(n2);
    *a = std::log2((xs + ys) / 2 * 1e6);
    *m = std::log2(ys / xs);
}

uint32_t kind_colour(plot_kind kind) {
    switch (kind) {
    case KIND_UP: return 0xd62728;
    case KIND_DOWN: return 0x1f77b4;
    case KIND_SIGNIFICANT: return 0xff7f0e;
    default: return 0x9a9a9a;
    }
}

std::vector<std::string> legend_lines(const plot_input &in) {
    size_t counts[KIND_COUNT] = {};
    for (size_t i = 0; i < in.n; i++) counts[in.kind[i] < KIND_COUNT ? in.kind[i] : uint8_t{KIND_NONE}]++;
    std::vector<std::string> lines;
    const plot_kind order_calls[] = {KIND_UP, KIND_DOWN, KIND_NONE};
    const plot_kind order_q[] = {KIND_SIGNIFICANT, KIND_NONE};
    auto add = [&](plot_kind k, const char *name) {
        lines.push_back(std::string(name) + ": " + std::to_string(counts[k]));
    };
    if (in.with_calls)
        for (plot_kind k : order_calls) add(k, kKindNames[k]);
    else
        for (plot_kind k : order_q) add(k, k == KIND_NONE ? "other" : kKindNames[k]);
    return lines;
}

plot_frame frame_of(const plot_input &in) {
    plot_frame f{};
    f.width = 960;
    f.height = 640;
    f.left = 80;
    f.right = f.width - 220;
    f.top = 70;
    f.bottom = f.height - 70;
    // The ranges, each thread over its own part.
    const int parts = std::max(1, in.threads);
    std::vector<double> lo(static_cast<size_t>(parts), INFINITY), hi(lo.size(), -INFINITY),
        mm(lo.size(), 1);
    parallel_for(static_cast<size_t>(parts), parts, [&](size_t pb, size_t pe) {
        for (size_t k = pb; k < pe; k++) {
            // (locals: neighbouring elements of lo, hi, mm share cache lines)
            double l = INFINITY, h = -INFINITY, mx = 1;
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
    if (!(a_lo <= a_hi)) a_lo = a_hi = 0;
    f.a_min = std::floor(a_lo) - 0.5;
    f.a_max = std::ceil(a_hi) + 0.5;
    f.m_max = std::ceil(m_abs) + 0.5;
    f.m_min = -f.m_max;
    return f;
}

#ifndef QUORVEL_HAVE_CAIRO

bool plot_available() { return false; }

bool draw_ma_plot(const plot_input &, const char *, plot_format, std::string *error) {
    *error = "plots need a build with cairo (Debian's libcairo2-dev)";
    return false;
}

#else

namespace {

void set_colour(cairo_t *cr, uint32_t rgb, double alpha = 1) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                          (rgb & 255) / 255.0, alpha);
}

// A tick step of 1, 2 or 5 times a power of ten giving at most 10 ticks.
double tick_step(double span) {
    for (double p = 0.1;; p *= 10)
        for (double s : {1.0, 2.0, 5.0})
            if (span / (s * p) <= 10) return s * p;
}

void text_at(cairo_t *cr, double x, double y, const std::string &s, double align) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - align * (e.width + e.x_bearing), y);
    cairo_show_text(cr, s.c_str());
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

void draw_axes(cairo_t *cr, const plot_frame &f) {
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    const double sa = tick_step(f.a_max - f.a_min), sm = tick_step(f.m_max - f.m_min);
    for (double a = std::ceil(f.a_min / sa) * sa; a <= f.a_max; a += sa) {
        set_colour(cr, 0xe6e6e6);
        cairo_move_to(cr, f.px(a), f.top);
        cairo_line_to(cr, f.px(a), f.bottom);
        cairo_stroke(cr);
        set_colour(cr, 0x000000);
        cairo_move_to(cr, f.px(a), f.bottom);
        cairo_line_to(cr, f.px(a), f.bottom + 5);
        cairo_stroke(cr);
        text_at(cr, f.px(a), f.bottom + 18, number(a), 0.5);
    }
    for (double m = std::ceil(f.m_min / sm) * sm; m <= f.m_max; m += sm) {
        set_colour(cr, std::fabs(m) < 1e-9 ? 0xb0b0b0 : 0xe6e6e6);
        cairo_move_to(cr, f.left, f.py(m));
        cairo_line_to(cr, f.right, f.py(m));
        cairo_stroke(cr);
        set_colour(cr, 0x000000);
        cairo_move_to(cr, f.left - 5, f.py(m));
        cairo_line_to(cr, f.left, f.py(m));
        cairo_stroke(cr);
        text_at(cr, f.left - 8, f.py(m) + 4, number(m), 1);
    }
    set_colour(cr, 0x000000);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 12);
    text_at(cr, (f.left + f.right) / 2, f.height - 28,
            "A = log2 of the mean abundance (counts per million)", 0.5);
    cairo_save(cr);
    cairo_move_to(cr, 0, 0);
    cairo_translate(cr, 28, (f.top + f.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    text_at(cr, 0, 0, "M = log2 of the fold change (library 2 / library 1)", 0.5);
    cairo_restore(cr);
    cairo_set_font_size(cr, 10);
    set_colour(cr, 0x555555);
    char note[120];
    std::snprintf(note, sizeof note, "zero counts drawn as %g (triangles); beyond the range: at its edge",
                  PSEUDOCOUNT);
    text_at(cr, (f.left + f.right) / 2, f.height - 10, note, 0.5);
}

// Every item's place on the canvas, clamped into the plotting area:
// computed once, on the plot's threads.
struct places {
    std::vector<float> px, py;
    places(const plot_input &in, const plot_frame &f) : px(in.n), py(in.n) {
        parallel_for(in.n, in.threads, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) {
                double a, m;
                item_am(in.x[i], in.y[i], in.n1, in.n2, &a, &m);
                px[i] = static_cast<float>(f.px(a));
                py[i] = static_cast<float>(std::min(f.bottom, std::max(f.top, f.py(m))));
            }
        });
    }
};

void draw_marker(cairo_t *cr, double px, double py, int32_t x, int32_t y) {
    if (x == 0 || y == 0) {
        const double s = 3.6, d = x == 0 ? -1 : 1;  // up for x = 0, down for y = 0
        cairo_move_to(cr, px, py + d * s);
        cairo_line_to(cr, px - s, py - d * s);
        cairo_line_to(cr, px + s, py - d * s);
        cairo_close_path(cr);
    } else {
        cairo_new_sub_path(cr);
        cairo_arc(cr, px, py, 2.5, 0, 2 * M_PI);
    }
}

bool has_zero(const plot_input &in, size_t i) { return in.x[i] == 0 || in.y[i] == 0; }

// A kind with many items: a 2D histogram of 2-pixel bins, its opacity
// growing with the logarithm of the count.
void draw_density(cairo_t *cr, const plot_input &in, const plot_frame &f, const places &at,
                  plot_kind kind) {
    const int bin = 2;
    const int w = static_cast<int>((f.right - f.left) / bin) + 1;
    const int h = static_cast<int>((f.bottom - f.top) / bin) + 1;
    std::vector<uint32_t> counts(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < in.n; i++) {
        if (in.kind[i] != kind || has_zero(in, i)) continue;
        const double px = at.px[i], py = at.py[i];
        const int bx = std::min(w - 1, std::max(0, static_cast<int>((px - f.left) / bin)));
        const int by = std::min(h - 1, std::max(0, static_cast<int>((py - f.top) / bin)));
        counts[static_cast<size_t>(by) * w + bx]++;
    }
    const uint32_t most = *std::max_element(counts.begin(), counts.end());
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const uint32_t rgb = kind_colour(kind);
    cairo_surface_flush(image);
    for (int by = 0; by < h; by++)
        for (int bx = 0; bx < w; bx++) {
            const uint32_t c = counts[static_cast<size_t>(by) * w + bx];
            const double alpha = c == 0 ? 0 : 0.2 + 0.8 * std::log1p(c) / std::log1p(most);
            // premultiplied ARGB, darker where denser
            const double shade = 1 - 0.5 * (alpha - 0.2);
            const uint32_t r = static_cast<uint32_t>(((rgb >> 16) & 255) * shade * alpha);
            const uint32_t g = static_cast<uint32_t>(((rgb >> 8) & 255) * shade * alpha);
            const uint32_t b = static_cast<uint32_t>((rgb & 255) * shade * alpha);
            const uint32_t a = static_cast<uint32_t>(255 * alpha);
            const uint32_t pixel = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(data + by * stride + 4 * bx, &pixel, 4);
        }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_translate(cr, f.left, f.top);
    cairo_scale(cr, bin, bin);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void draw_items(cairo_t *cr, const plot_input &in, const plot_frame &f) {
    const places at(in, f);
    size_t counts[KIND_COUNT] = {};
    for (size_t i = 0; i < in.n; i++) counts[in.kind[i]] += !has_zero(in, i);
    // Items at the same place are drawn once (low counts repeat a lot).
    std::unordered_set<uint64_t> drawn;
    auto first_here = [&](plot_kind kind, bool zero, double px, double py) {
        const uint64_t key = (uint64_t{kind} << 60) | (uint64_t{zero} << 59) |
                             (static_cast<uint64_t>(std::lround(px * 2)) << 29) |
                             static_cast<uint64_t>(std::lround(py * 2));
        return drawn.insert(key).second;
    };
    // The cloud first, the significant items over it; items with a zero
    // count always as their own markers, last.
    for (int zero = 0; zero < 2; zero++)
        for (plot_kind kind : {KIND_NONE, KIND_SIGNIFICANT, KIND_DOWN, KIND_UP}) {
            if (!zero && counts[kind] > DENSITY_ITEMS) {
                draw_density(cr, in, f, at, kind);
                continue;
            }
            set_colour(cr, kind_colour(kind));
            for (size_t i = 0; i < in.n; i++) {
                if (in.kind[i] != kind || has_zero(in, i) != static_cast<bool>(zero)) continue;
                const double px = at.px[i], py = at.py[i];
                if (!first_here(kind, zero, px, py)) continue;
                draw_marker(cr, px, py, in.x[i], in.y[i]);
                cairo_fill(cr);
            }
        }
}

// The counts where the calls change, for each x of the grid: the first
// count called up (upper + 1) and the last called down (lower).
void draw_boundaries(cairo_t *cr, const plot_input &in, const plot_frame &f) {
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_clip(cr);
    // Crisp lines of their own colour, so that a picture can be read back.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 2);
    for (int side = 0; side < 2; side++) {
        set_colour(cr, side == 0 ? UPPER_CURVE_COLOUR : LOWER_CURVE_COLOUR);
        bool drawing = false;
        for (const boundary_point &b : in.boundary) {
            const int64_t y = side == 0 ? (b.upper < 0 ? -1 : int64_t{b.upper} + 1) : b.lower;
            if (y < 0 || y > INT32_MAX || (side == 1 && y == 0)) {
                drawing = false;  // no bound here (a count of 0 has no M)
                continue;
            }
            double a, m;
            item_am(b.x, static_cast<int32_t>(y), in.n1, in.n2, &a, &m);
            if (drawing)
                cairo_line_to(cr, f.px(a), f.py(m));
            else
                cairo_move_to(cr, f.px(a), f.py(m));
            drawing = true;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void draw_legend(cairo_t *cr, const plot_input &in, const plot_frame &f) {
    const std::vector<std::string> lines = legend_lines(in);
    const plot_kind kinds_calls[] = {KIND_UP, KIND_DOWN, KIND_NONE};
    const plot_kind kinds_q[] = {KIND_SIGNIFICANT, KIND_NONE};
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    double y = f.top + 10;
    for (size_t k = 0; k < lines.size(); k++, y += 22) {
        set_colour(cr, kind_colour(in.with_calls ? kinds_calls[k] : kinds_q[k]));
        cairo_rectangle(cr, f.right + 20, y - 10, 12, 12);
        cairo_fill(cr);
        set_colour(cr, 0x000000);
        text_at(cr, f.right + 40, y, lines[k], 0);
    }
    if (in.with_calls) {
        y += 10;
        for (int side = 0; side < 2; side++, y += 22) {
            set_colour(cr, side == 0 ? UPPER_CURVE_COLOUR : LOWER_CURVE_COLOUR);
            cairo_set_line_width(cr, 1.6);
            cairo_move_to(cr, f.right + 18, y - 4);
            cairo_line_to(cr, f.right + 34, y - 4);
            cairo_stroke(cr);
            set_colour(cr, 0x000000);
            text_at(cr, f.right + 40, y, side == 0 ? "first count called up" : "last count called down", 0);
        }
    }
}

void draw_title(cairo_t *cr, const plot_input &in, const plot_frame &f) {
    set_colour(cr, 0x000000);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    text_at(cr, f.left, 28, in.title, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    text_at(cr, f.left, 50, in.subtitle, 0);
}

void draw(cairo_t *cr, const plot_input &in, const plot_frame &f) {
    set_colour(cr, 0xffffff);
    cairo_paint(cr);
    draw_axes(cr, f);
    if (in.with_calls) draw_boundaries(cr, in, f);
    draw_items(cr, in, f);
    draw_legend(cr, in, f);
    draw_title(cr, in, f);
}

// Text as cairo and XML take it: valid UTF-8 without control characters.
// A file name may hold any bytes; each one that is not part of such text
// shows as U+FFFD, the replacement character.
std::string printable_text(const std::string &s) {
    const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        unsigned code = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; len && k < len; k++) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                len = 0;
                break;
            }
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((len == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (len == 4 && (code < 0x10000 || code > 0x10FFFF)))
            len = 0;
        if (len == 0 || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
            out += replacement;
            i += len ? len : 1;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

std::string xml_escaped(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// cairo writes text as glyph outlines: the title goes into the SVG as its
// <title> element too, so that the file says what it shows.
bool add_svg_title(const char *path, const std::string &title, std::string *error) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return *error = std::strerror(errno), false;
    std::string svg;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) svg.append(buf, got);
    std::fclose(f);
    const size_t open = svg.find("<svg");
    const size_t close = open == std::string::npos ? open : svg.find('>', open);
    if (close == std::string::npos) return *error = "cairo wrote no <svg> element", false;
    svg.insert(close + 1, "\n<title>" + xml_escaped(title) + "</title>");
    f = std::fopen(path, "wb");
    if (!f) return *error = std::strerror(errno), false;
    const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    if (std::fclose(f) != 0 || !ok) return *error = std::strerror(errno), false;
    return true;
}

}  // namespace

bool plot_available() { return true; }

bool draw_ma_plot(const plot_input &given, const char *path, plot_format format, std::string *error) {
    plot_input in = given;
    in.title = printable_text(given.title);
    in.subtitle = printable_text(given.subtitle);
    const plot_frame f = frame_of(in);
    cairo_surface_t *surface;
    if (format == PLOT_PNG)
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(f.width),
                                             static_cast<int>(f.height));
    else if (format == PLOT_SVG)
        surface = cairo_svg_surface_create(path, f.width, f.height);
    else
        surface = cairo_pdf_surface_create(path, f.width, f.height);
    if (format == PLOT_PDF)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                       (in.title + " " + in.subtitle).c_str());
    cairo_t *cr = cairo_create(surface);
    draw(cr, in, f);
    cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (st == CAIRO_STATUS_SUCCESS && format == PLOT_PNG)
        st = cairo_surface_write_to_png(surface, path);
    cairo_surface_finish(surface);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) {
        *error = cairo_status_to_string(st);
        return false;
    }
    if (format == PLOT_SVG) return add_svg_title(path, in.title + " " + in.subtitle, error);
    return true;
}

#endif
