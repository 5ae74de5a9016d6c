/*
 * Lays out a plot and paints it with cairo. frame_for measures texts and fixes the plotting area
 * and the legend's place in points; callers then place their items through that frame and pass
 * both in a plot_picture to draw_picture. That paints back to front: axes, lines, items, labels,
 * legend, title, so later parts cover earlier ones. Layout and drawing share the tick step, the
 * spacings and the font, and must change together. Without cairo, layout runs on estimated text
 * widths and draw_picture reports an error.
 */
#include "front/plot/plot_canvas.h"

#include "util/ends_with.h"

#include <algorithm>
#include <array>
#include <iterator>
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

namespace {

// Font sizes in points: at the default 7 x 4.5 in, none below 7 pt. (Some
// are for the drawing only, which a build without cairo leaves out.)
[[maybe_unused]] constexpr double kTitleSize = 9, kAxisSize = 8, kTextSize = 7;
constexpr double kLegendSwatch = 7, kLegendGap = 11;  // a row's swatch and height
[[maybe_unused]] constexpr double kPointRadius = 1.5, kTriangle = 2.2;  // markers
[[maybe_unused]] constexpr double kBin = 1.2;                            // density bins
// The title's left edge; the plotting area's least (wider tick labels move it right).
constexpr double kTitleLeft = 40;

// A tick step of 1, 2 or 5 times a power of ten giving at most `most` ticks.
double tick_step(double span, double most) {
    // Tries 0.001, 0.002, 0.005, 0.01 and so on, and takes the first step that is large enough: a
    // span of 7 with most at 4 needs at least 1.75, so it gets 2. The span must be finite, or the
    // loop finds no step to return.
    for (double p = 1e-3;; p *= 10)
        for (double s : {1.0, 2.0, 5.0})
            if (span / (s * p) <= most) return s * p;
}

std::string number(double v) {
    char buf[32];
    // Ticks are summed step by step, so the one at zero can come out as a tiny remainder or as
    // minus zero; both print as 0.
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return buf;
}

// Allows a tick for each 25 pt of height, but no fewer than 3: an area 250 pt high asks for at
// most 10. frame_for and draw_axes both use it, so the labels measured for the left margin are the
// ones drawn. It needs top and bottom to be final.
double y_tick_step(const plot_frame &f) {
    return tick_step(f.y_max - f.y_min, std::max(3.0, (f.bottom - f.top) / 25));
}

}  // namespace

// Another ending returns false and leaves *format as it was.
bool plot_format_of(const char *path, plot_format *format) {
    if (ends_with(path, ".png")) *format = PLOT_PNG;
    else if (ends_with(path, ".svg")) *format = PLOT_SVG;
    else if (ends_with(path, ".pdf")) *format = PLOT_PDF;
    else return false;
    return true;
}

// Colours are 0xRRGGBB, which set_colour and draw_density take apart. A kind without a case of its
// own gets the grey.
uint32_t kind_colour(plot_kind kind) {
    switch (kind) {
    case KIND_UP: return 0xd62728;
    case KIND_DOWN: return 0x1f77b4;
    case KIND_SIGNIFICANT: return 0xff7f0e;
    default: return 0x9a9a9a;
    }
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
        // The first byte gives the length. 0x80 to 0xC1 and anything from 0xF5 up cannot start a
        // character and get 0; as 0xC0 and 0xC1 are out, two-byte overlong forms need no check
        // further down.
        size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        unsigned code = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; len && k < len; k++) {
            // The text ends inside the character, or the next byte is not a continuation byte.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                len = 0;
                break;
            }
            // Each continuation byte adds six bits: E2 80 A6 starts as 2, becomes 0x80, then
            // 0x2026, the ellipsis.
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((len == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (len == 4 && (code < 0x10000 || code > 0x10FFFF)))
            len = 0;
        // After a bad byte the scan moves on by one, so a good character right behind it is still
        // found; E2 80 cut short gives two replacements. A well-formed control character, tab and
        // newline included, is replaced as a whole. The replacement is itself valid text, so a
        // second pass, as fit_text followed by text_at makes, changes nothing.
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

// For text inside an element: quotes are not escaped, so the result does not suit an attribute
// value. Going byte by byte is enough, since no byte of a longer UTF-8 character equals an ASCII
// sign.
std::string xml_text(const std::string &s) {
    std::string out;
    for (char c : printable_text(s)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

#ifndef QUORVEL_HAVE_CAIRO

bool plot_available() { return false; }

// An estimate of 0.6 of the font size for each byte: three letters at 7 pt count as 12.6 pt. A
// character outside ASCII counts once for each of its bytes.
static double text_width(const std::string &s, double size, bool = false) { return 0.6 * size * s.size(); }

bool draw_picture(const plot_picture &, const char *, plot_format, std::string *error) {
    *error = "plots need a build with cairo (Debian's libcairo2-dev)";
    return false;
}

#else

bool plot_available() { return true; }

namespace {

void set_colour(cairo_t *cr, uint32_t rgb, double alpha = 1) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                          (rgb & 255) / 255.0, alpha);
}

void set_font(cairo_t *cr, double size, bool bold = false) {
    // text_width chooses its font here too, which is what makes measured widths agree with the
    // drawn text.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Uses the font now set on cr, so set_font has to come first. The advance, unlike the inked width,
// also counts spaces at the ends.
double width_of(cairo_t *cr, const std::string &s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

}  // namespace

// Measured 16 times as large: at a few pixels a point, hinting would round
// each glyph's advance.
static double text_width(const std::string &s, double size, bool bold = false) {
    // Nothing is drawn on this one-pixel surface; cairo needs one to make a context that can
    // measure.
    cairo_surface_t *scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(scratch);
    set_font(cr, size * 16, bold);
    const double w = width_of(cr, printable_text(s)) / 16;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return w;
}

#endif

std::string fit_text(const std::string &text, double size, double width, bool bold) {
    const std::string s = printable_text(text);
    if (text_width(s, size, bold) <= width) return s;
    // the starts of its characters (s is valid UTF-8)
    std::vector<size_t> starts;
    // Cutting at these places keeps characters of several bytes whole.
    for (size_t i = 0; i < s.size(); i++)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::string ellipsis = "\xE2\x80\xA6";
    for (size_t keep = starts.size(); keep-- > 0;) {
        // The middle is cut out, and the longest result is tried first. An odd count gives the
        // extra character to the head: with 5 kept, abcdefgh becomes abc, the ellipsis, then gh.
        const size_t head = (keep + 1) / 2, tail = keep - head;
        const std::string t = s.substr(0, head < starts.size() ? starts[head] : s.size()) + ellipsis +
                              s.substr(starts[starts.size() - tail]);
        if (text_width(t, size, bold) <= width) return t;
    }
    return "";
}

// Fills each line with as many words as fit. The result has at least one line, an empty one for
// empty text, and frame_for relies on that when it subtracts 1 from the line count.
std::vector<std::string> wrap_text(const std::string &text, double size, double width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // An empty line takes the next word whatever its width; otherwise a word too wide for a
        // line would push an empty line before it. Such a word is cut by fit_text when its line is
        // stored.
        if (line.empty() || text_width(longer, size) <= width) {
            line = longer;
        } else {
            lines.push_back(fit_text(line, size, width));
            line = word;
        }
        at = end + 1;
    }
    lines.push_back(fit_text(line, size, width));
    return lines;
}

std::vector<std::string> legend_texts(const std::vector<legend_entry> &entries) {
    std::vector<std::string> out;
    for (const legend_entry &e : entries) out.push_back(e.text);
    return out;
}

kind_legend::kind_legend(const uint8_t *kind, size_t n) {
    // A kind out of range is counted as KIND_NONE, which keeps the index inside counts.
    for (size_t i = 0; i < n; i++) counts[kind[i] < KIND_COUNT ? kind[i] : uint8_t{KIND_NONE}]++;
}

legend_entry kind_legend::entry(plot_kind k, const std::string &name) const {
    legend_entry e;
    e.text = name + ": " + std::to_string(counts[k]);
    e.swatch = kind_colour(k);
    return e;
}

plot_frame frame_for(const plot_style &style, plot_format format, double x_lo, double x_hi,
                     double y_lo, double y_hi, const std::vector<std::string> &legend) {
    plot_frame f{};
    // 72 points to the inch: 7 by 4.5 in gives 504 by 324.
    f.width = style.width_in * 72;
    f.height = style.height_in * 72;
    // Pixels for each point: 2 for a PNG at 144 dpi. SVG and PDF are laid out in points already.
    f.scale = format == PLOT_PNG ? style.dpi / 72 : 1;
    f.left = kTitleLeft;
    // The subtitle on as many lines as it needs.
    f.subtitle = wrap_text(style.subtitle, kTextSize, f.width - f.left - 4);
    // 32 pt for a subtitle of one line, 50 for one of three. draw_title sets the lines the same 9
    // pt apart, so the two spacings must stay equal.
    f.top = 32 + 9 * static_cast<double>(f.subtitle.size() - 1);
    double widest = 0;
    for (const std::string &line : legend) widest = std::max(widest, text_width(line, kTextSize));
    f.legend_column = widest + kLegendSwatch + 5 + 8;  // swatch, gap, margin
    // draw_axes sets these at 10, 20 and 28 pt below the plotting area.
    const double axis_room = 30;                        // tick labels, x label, note
    // The legend stands at the right if it takes no more than a third of the width, else below the
    // plot. On a page 504 pt wide the limit is 168, which leaves 148 for the longest text.
    if (f.legend_column <= f.width / 3) {
        f.legend_columns = 1;
        f.legend_left = f.width - f.legend_column;
        f.legend_top = f.top + 6;
        f.right = std::max(f.left + 40, f.legend_left - 10);
        f.bottom = std::max(f.top + 40, f.height - axis_room);
    } else {
        // Two columns where both fit beside the left margin. Five entries then need 3 rows, 33 pt,
        // taken off the plotting area's height; draw_legend works out the same number of rows.
        f.legend_columns = 2 * f.legend_column <= f.width - f.left ? 2 : 1;
        const double rows = std::ceil(legend.size() / static_cast<double>(f.legend_columns));
        f.right = f.width - 10;
        f.bottom = std::max(f.top + 40, f.height - axis_room - 6 - rows * kLegendGap);
        f.legend_left = f.left;
        f.legend_top = f.bottom + axis_room + 6;
    }
    // Written as a negation so that NaN bounds are caught as well as reversed ones. The range then
    // gets a width above zero: 3 to 3 becomes 3 to 4.
    if (!(x_lo <= x_hi)) x_lo = x_hi = 0;
    if (!(y_lo <= y_hi)) y_lo = y_hi = 0;
    f.x_min = x_lo;
    f.x_max = x_hi > x_lo ? x_hi : x_lo + 1;
    f.y_min = y_lo;
    f.y_max = y_hi > y_lo ? y_hi : y_lo + 1;
    // Room for the widest tick label between the axis and the y title
    // (whose glyphs reach 14 pt from the edge).
    const double sy = y_tick_step(f);
    double ticks = 0;
    for (double m = std::ceil(f.y_min / sy) * sy; m <= f.y_max + 1e-9; m += sy)
        ticks = std::max(ticks, text_width(number(m), kTextSize));
    // The labels end 5 pt left of the axis. Ticks 12 pt wide need 33, so the margin stays at 40;
    // ticks 30 pt wide move it to 51.
    f.left = std::max(f.left, 14 + 2 + ticks + 5);
    // The left edge may just have moved, so the least width of 40 pt is applied again.
    f.right = std::max(f.right, f.left + 40);
    return f;
}

namespace {

// How many items lie in each square point of the plotting area, to find
// places for labels clear of them.
struct item_grid {
    // (x0, y0) is the page place of the first square, and w and h are the numbers of squares
    // across and down; counts holds them row by row.
    int x0, y0, w, h;
    std::vector<uint32_t> counts;
    explicit item_grid(const plot_picture &p)
        : x0(static_cast<int>(std::floor(p.frame.left))), y0(static_cast<int>(std::floor(p.frame.top))),
          w(static_cast<int>(std::ceil(p.frame.right)) - x0 + 1),
          h(static_cast<int>(std::ceil(p.frame.bottom)) - y0 + 1), counts(static_cast<size_t>(w) * h, 0) {
        for (size_t i = 0; i < p.items.size(); i++) {
            // Kept as doubles until the range test has passed, so that a place far outside is
            // dropped before it is converted to an index.
            const double gx = std::floor(p.items.px[i]) - x0, gy = std::floor(p.items.py[i]) - y0;
            if (gx >= 0 && gx < w && gy >= 0 && gy < h) counts[static_cast<size_t>(gy) * w + static_cast<size_t>(gx)]++;
        }
    }
    // The items whose markers may reach into the box (counted by whole
    // squares), but for the one at (sx, sy).
    uint64_t within(const label_box &b, double reach, double sx, double sy) const {
        // The box grows by reach on all sides and is clipped to the grid. A box wholly outside
        // gives an empty range and a count of 0.
        const int ax = std::max(0, static_cast<int>(std::floor(b.x0 - reach)) - x0);
        const int bx = std::min(w - 1, static_cast<int>(std::floor(b.x1 + reach)) - x0);
        const int ay = std::max(0, static_cast<int>(std::floor(b.y0 - reach)) - y0);
        const int by = std::min(h - 1, static_cast<int>(std::floor(b.y1 + reach)) - y0);
        uint64_t n = 0;
        for (int y = ay; y <= by; y++)
            for (int x = ax; x <= bx; x++) n += counts[static_cast<size_t>(y) * w + x];
        const int ox = static_cast<int>(std::floor(sx)) - x0, oy = static_cast<int>(std::floor(sy)) - y0;
        // Takes off the item at (sx, sy) itself when its square was counted. The test of n keeps
        // the unsigned result from wrapping below zero.
        return n - (n > 0 && ox >= ax && ox <= bx && oy >= ay && oy <= by);
    }
};

}  // namespace

// Gives one box for each label, in the same order, which draw_labels indexes by. Labels are placed
// in turn and avoid the boxes before them, so earlier ones get the better places. Each label's
// item must be an index into the placed items.
std::vector<label_box> place_labels(const plot_picture &p) {
    const plot_frame &f = p.frame;
    std::vector<label_box> boxes;
    const item_grid grid(p);
    // Around the item: right, left, above, below, then the diagonals, at
    // growing distances (a leader line joins a label set apart).
    const double ascent = kTextSize * 0.75, descent = kTextSize * 0.25;
    for (const plot_label &l : p.labels) {
        // At 7 pt the box has 5.25 above the baseline and 1.75 below; draw_labels finds the
        // baseline again from the box's lower edge.
        const double w = text_width(l.text, kTextSize), h = ascent + descent;
        const double x = p.items.px[l.item], y = p.items.py[l.item];
        std::vector<std::array<double, 2>> places;
        for (double gap : {3.0, 9.0, 16.0, 26.0, 40.0, 60.0}) {
            // About the cosine of 45 degrees, so that a diagonal place is as far off as a straight
            // one: a gap of 9 becomes 6.3 each way.
            const double d = gap * 0.7;
            const std::array<double, 2> ring[] = {
                {x + gap, y - h / 2}, {x - gap - w, y - h / 2}, {x - w / 2, y - gap - h},
                {x - w / 2, y + gap}, {x + d, y - d - h},       {x - d - w, y - d - h},
                {x + d, y + d},       {x - d - w, y + d}};
            places.insert(places.end(), std::begin(ring), std::end(ring));
        }
        // the first place clear of every item, else the one over the fewest
        label_box chosen{0, 0, 0, 0, false};
        uint64_t fewest = UINT64_MAX;
        for (const auto &at : places) {
            const label_box b{at[0], at[1], at[0] + w, at[1] + h, true};
            if (b.x0 < f.left || b.x1 > f.right || b.y0 < f.top || b.y1 > f.bottom) continue;
            bool clear = true;
            for (size_t k = 0; clear && k < boxes.size(); k++) {
                const label_box &o = boxes[k];
                // The comparisons are strict, so boxes that just touch do not count as
                // overlapping.
                if (o.placed && b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) clear = false;
            }
            // clear of every labelled item's marker, its own included
            for (size_t k = 0; clear && k < p.labels.size(); k++) {
                const double ix = p.items.px[p.labels[k].item], iy = p.items.py[p.labels[k].item];
                if (ix > b.x0 - kTriangle && ix < b.x1 + kTriangle && iy > b.y0 - kTriangle &&
                    iy < b.y1 + kTriangle)
                    clear = false;
            }
            // A place ruled out gets the largest value, which cannot be below fewest. If that
            // happens to all 48 places, chosen stays unplaced and draw_labels skips the label.
            const uint64_t over = clear ? grid.within(b, kTriangle, x, y) : UINT64_MAX;
            // Places run from near to far and a tie does not replace the choice, so of two equally
            // crowded places the earlier one stays.
            if (over < fewest) {
                chosen = b;
                fewest = over;
                if (over == 0) break;
            }
        }
        boxes.push_back(chosen);
    }
    return boxes;
}

#ifdef QUORVEL_HAVE_CAIRO

namespace {

void text_at(cairo_t *cr, double x, double y, const std::string &text, double align) {
    const std::string s = printable_text(text);
    // align is the share of the width left of x: 0 starts the text there, 0.5 centres it and 1
    // ends it there. y is the baseline.
    cairo_move_to(cr, x - align * width_of(cr, s), y);
    cairo_show_text(cr, s.c_str());
}

// Centred on x, but inside [2, width - 2] where it fits.
void centred_at(cairo_t *cr, double x, double y, const std::string &text, double width) {
    const std::string s = printable_text(text);
    const double w = width_of(cr, s);
    // The lower limit is applied last, so a text wider than the page starts at 2 and runs off the
    // right.
    cairo_move_to(cr, std::max(2.0, std::min(x - w / 2, width - 2 - w)), y);
    cairo_show_text(cr, s.c_str());
}

void draw_axes(cairo_t *cr, const plot_frame &f, const plot_axes &axes) {
    cairo_set_line_width(cr, 0.5);
    set_font(cr, kTextSize);
    const double sx = tick_step(f.x_max - f.x_min, std::max(3.0, (f.right - f.left) / 40));
    const double sy = y_tick_step(f);
    // Starts at the first multiple of the step inside the range: from -1.5 with step 1, at -1. The
    // small allowance keeps the last tick when the sum has crept just past the end.
    for (double a = std::ceil(f.x_min / sx) * sx; a <= f.x_max + 1e-9; a += sx) {
        set_colour(cr, axes.zero_line_x && std::fabs(a) < 1e-9 ? 0x9a9a9a : 0xe6e6e6);
        cairo_move_to(cr, f.px(a), f.top);
        cairo_line_to(cr, f.px(a), f.bottom);
        cairo_stroke(cr);
        set_colour(cr, 0x000000);
        cairo_move_to(cr, f.px(a), f.bottom);
        cairo_line_to(cr, f.px(a), f.bottom + 3);
        cairo_stroke(cr);
        text_at(cr, f.px(a), f.bottom + 10, number(a), 0.5);
    }
    // Must walk the same values as the loop in frame_for that measured these labels for the left
    // margin.
    for (double m = std::ceil(f.y_min / sy) * sy; m <= f.y_max + 1e-9; m += sy) {
        set_colour(cr, axes.zero_line_y && std::fabs(m) < 1e-9 ? 0x9a9a9a : 0xe6e6e6);
        cairo_move_to(cr, f.left, f.py(m));
        cairo_line_to(cr, f.right, f.py(m));
        cairo_stroke(cr);
        set_colour(cr, 0x000000);
        cairo_move_to(cr, f.left - 3, f.py(m));
        cairo_line_to(cr, f.left, f.py(m));
        cairo_stroke(cr);
        // The baseline sits 2.5 pt below the tick, which puts the digits' middle about level with
        // it.
        text_at(cr, f.left - 5, f.py(m) + 2.5, number(m), 1);
    }
    set_colour(cr, 0x000000);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_stroke(cr);
    set_font(cr, kAxisSize);
    centred_at(cr, (f.left + f.right) / 2, f.bottom + 20, fit_text(axes.x_label, kAxisSize, f.width - 4),
               f.width);
    // Moves the origin to the middle of the axis, 11 pt from the page's edge, and turns it so that
    // the text reads upwards. The restore undoes both before the note is drawn.
    cairo_save(cr);
    cairo_translate(cr, 11, (f.top + f.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    // Where the label is longer than the axis, without its parenthesis.
    std::string y_label = axes.y_label;
    const size_t paren = y_label.find(" (");
    const double y_room = f.bottom - f.top + 20;
    // For example, "M = log2 fold change (treat / ctrl)" becomes "M = log2 fold change". If that
    // is still too long, fit_text cuts it.
    if (width_of(cr, y_label) > y_room && paren != std::string::npos) y_label.erase(paren);
    text_at(cr, 0, 0, fit_text(y_label, kAxisSize, y_room), 0.5);
    cairo_restore(cr);
    if (!axes.note.empty()) {
        set_font(cr, kTextSize);
        set_colour(cr, 0x555555);
        centred_at(cr, (f.left + f.right) / 2, f.bottom + 28, fit_text(axes.note, kTextSize, f.width - 4),
                   f.width);
    }
}

// Adds the outline to the path; the caller sets the colour and fills.
void marker_path(cairo_t *cr, double px, double py, uint8_t marker) {
    if (marker == MARK_CIRCLE) {
        // Without a new sub-path, cairo would join the arc to the current point with a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, px, py, kPointRadius, 0, 2 * M_PI);
        return;
    }
    // y grows down the page, so -1 puts the tip above the item and the base below it.
    const double s = kTriangle, d = marker == MARK_TRIANGLE_UP ? -1 : 1;
    cairo_move_to(cr, px, py + d * s);
    cairo_line_to(cr, px - s, py - d * s);
    cairo_line_to(cr, px + s, py - d * s);
    cairo_close_path(cr);
}

// A kind with many items: bins of kBin points, opaque, the kind's colour
// darkening with the logarithm of the count; a bin of a few items draws
// them as points instead, so that an isolated item has its kind's colour.
void draw_density(cairo_t *cr, const plot_picture &p, plot_kind kind,
                  std::vector<char> *as_point) {
    const plot_frame &f = p.frame;
    // The extra bin takes the remainder: 400 pt make 333 whole bins and one more.
    const int w = static_cast<int>((f.right - f.left) / kBin) + 1;
    const int h = static_cast<int>((f.bottom - f.top) / kBin) + 1;
    std::vector<uint32_t> counts(static_cast<size_t>(w) * h, 0);
    auto bin_of = [&](size_t i) {
        const int bx = std::min(w - 1, std::max(0, static_cast<int>((p.items.px[i] - f.left) / kBin)));
        const int by = std::min(h - 1, std::max(0, static_cast<int>((p.items.py[i] - f.top) / kBin)));
        return static_cast<size_t>(by) * w + bx;
    };
    // The counts have to be complete before the second pass can tell which bins are sparse.
    // Triangles are left out here, as draw_items draws them as markers.
    for (size_t i = 0; i < p.items.size(); i++)
        if (p.items.kind[i] == kind && p.items.marker[i] == MARK_CIRCLE) counts[bin_of(i)]++;
    for (size_t i = 0; i < p.items.size(); i++)
        if (p.items.kind[i] == kind && p.items.marker[i] == MARK_CIRCLE &&
            counts[bin_of(i)] <= SPARSE_BIN_ITEMS)
            (*as_point)[i] = 1;
    const uint32_t most = *std::max_element(counts.begin(), counts.end());
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const uint32_t rgb = kind_colour(kind);
    // cairo wants a flush before its pixels are written directly and a mark_dirty afterwards, or
    // it may paint stale content.
    cairo_surface_flush(image);
    for (int by = 0; by < h; by++)
        for (int bx = 0; bx < w; bx++) {
            const uint32_t c = counts[static_cast<size_t>(by) * w + bx];
            // Zero is fully transparent, so sparse bins show what lies beneath until draw_items
            // adds their points.
            uint32_t pixel = 0;
            if (c > SPARSE_BIN_ITEMS) {
                // Runs from 0 for a bin just over the sparse limit to 1 for the fullest, whose
                // colour is darkened to 45 per cent: a channel of 255 becomes 114. When the
                // fullest bin is just over the limit, the divisor would be log 1, zero, hence the
                // separate case.
                const double t = most > SPARSE_BIN_ITEMS + 1
                                     ? std::log(c - SPARSE_BIN_ITEMS) / std::log(most - SPARSE_BIN_ITEMS)
                                     : 0;
                const double shade = 1 - 0.55 * t;
                const uint32_t r = static_cast<uint32_t>(((rgb >> 16) & 255) * shade);
                const uint32_t g = static_cast<uint32_t>(((rgb >> 8) & 255) * shade);
                const uint32_t b = static_cast<uint32_t>((rgb & 255) * shade);
                // The format holds each pixel as one 32-bit word with alpha on top and the colours
                // multiplied by it; at full alpha they go in unchanged.
                pixel = 0xffu << 24 | r << 16 | g << 8 | b;
            }
            // Rows are stride bytes apart, which may be more than 4 * w.
            std::memcpy(data + by * stride + 4 * bx, &pixel, 4);
        }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_translate(cr, f.left, f.top);
    cairo_scale(cr, kBin, kBin);
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps the bins sharp squares; smoothing would blend them with transparent neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void draw_items(cairo_t *cr, const plot_picture &p) {
    const placed_items &it = p.items;
    size_t counts[KIND_COUNT] = {};
    for (size_t i = 0; i < it.size(); i++)
        counts[it.kind[i] < KIND_COUNT ? it.kind[i] : 0] += it.marker[i] == MARK_CIRCLE;
    std::vector<char> as_point(it.size(), 0);
    // Items at the same place are drawn once (low counts repeat a lot).
    std::unordered_set<uint64_t> drawn;
    auto first_here = [&](uint8_t kind, uint8_t marker, double px, double py) {
        // Packs kind, marker and the place in quarter points into 64 bits, with 29 bits for each
        // coordinate: 100.05 and 100.1 both round to 400 and count as one place. Kind and marker
        // are part of the key, so a different marker at the same place is still drawn.
        const uint64_t key = (uint64_t{kind} << 60) | (uint64_t{marker} << 58) |
                             (static_cast<uint64_t>(std::lround(px * 4)) << 29) |
                             static_cast<uint64_t>(std::lround(py * 4));
        return drawn.insert(key).second;
    };
    // The cloud first, the called items over it; triangles last.
    for (int triangles = 0; triangles < 2; triangles++)
        for (plot_kind kind : {KIND_NONE, KIND_SIGNIFICANT, KIND_DOWN, KIND_UP}) {
            const bool dense = !triangles && counts[kind] > DENSITY_ITEMS;
            // Has to run before the loop below, which reads as_point to draw the items of sparse
            // bins over the density.
            if (dense) draw_density(cr, p, kind, &as_point);
            set_colour(cr, kind_colour(kind));
            for (size_t i = 0; i < it.size(); i++) {
                if (it.kind[i] != kind || (it.marker[i] != MARK_CIRCLE) != static_cast<bool>(triangles))
                    continue;
                if (dense && !as_point[i]) continue;
                if (!first_here(kind, it.marker[i], it.px[i], it.py[i])) continue;
                marker_path(cr, it.px[i], it.py[i], it.marker[i]);
                cairo_fill(cr);
            }
        }
}

void draw_lines(cairo_t *cr, const plot_picture &p) {
    const plot_frame &f = p.frame;
    cairo_save(cr);
    // The curves may leave the axis ranges; the clip cuts them at the plotting area. The restore
    // at the end lifts it and also brings back the dash and line width.
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_clip(cr);
    for (const plot_polyline &l : p.lines) {
        cairo_set_line_width(cr, 1.2);
        const double dash[] = {3, 2};
        // A dash count of 0 makes the line solid.
        cairo_set_dash(cr, dash, l.dashed ? 2 : 0, 0);
        set_colour(cr, l.colour);
        bool drawing = false;
        for (size_t k = 0; k < l.x.size(); k++) {
            // A NaN ends the stretch and the next point starts a new one, so gaps in a curve are
            // not bridged.
            if (std::isnan(l.y[k]) || std::isnan(l.x[k])) {
                drawing = false;
                continue;
            }
            const double px = f.px(l.x[k]), py = f.py(l.y[k]);
            if (drawing) cairo_line_to(cr, px, py);
            else cairo_move_to(cr, px, py);
            drawing = true;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void draw_legend(cairo_t *cr, const plot_picture &p) {
    const plot_frame &f = p.frame;
    set_font(cr, kTextSize);
    // Rounded up, and the entries run down the first column before the second: of five in two
    // columns, the fourth heads the second column.
    const size_t rows = (p.legend.size() + f.legend_columns - 1) / f.legend_columns;
    for (size_t k = 0; k < p.legend.size(); k++) {
        const legend_entry &e = p.legend[k];
        const double x = f.legend_left + f.legend_column * static_cast<double>(k / rows);
        const double y = f.legend_top + kLegendGap * static_cast<double>(k % rows);
        // An entry without lines gets a square. The called rule of the MA plot passes white, so
        // its square does not show on the white page.
        if (e.lines.empty()) {
            set_colour(cr, e.swatch);
            cairo_rectangle(cr, x, y - kLegendSwatch + 1, kLegendSwatch, kLegendSwatch);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 1.2);
            const double dash[] = {3, 2};
            cairo_set_dash(cr, dash, e.dashed ? 2 : 0, 0);
            for (size_t k = 0; k < e.lines.size(); k++) {
                set_colour(cr, e.lines[k]);
                // A single line runs 3 pt above the baseline; a pair runs at 4.2 and 1.7 above it.
                const double ly = y - 3 + (k ? 2.5 : 0) - (e.lines.size() > 1 ? 1.2 : 0);
                cairo_move_to(cr, x, ly);
                cairo_line_to(cr, x + kLegendSwatch + 2, ly);
                cairo_stroke(cr);
            }
            cairo_set_dash(cr, dash, 0, 0);
        }
        set_colour(cr, 0x000000);
        // The same swatch width and gap that frame_for allows for in legend_column.
        const double at = x + kLegendSwatch + 5;
        text_at(cr, at, y, fit_text(e.text, kTextSize, f.width - 2 - at), 0);
    }
}

void draw_labels(cairo_t *cr, const plot_picture &p) {
    const std::vector<label_box> boxes = place_labels(p);
    set_font(cr, kTextSize);
    for (size_t k = 0; k < p.labels.size(); k++) {
        if (!boxes[k].placed) continue;
        const label_box &b = boxes[k];
        const double ix = p.items.px[p.labels[k].item], iy = p.items.py[p.labels[k].item];
        // A label set apart: a thin line from the item to its box's nearest point.
        const double nx = std::min(std::max(ix, b.x0), b.x1), ny = std::min(std::max(iy, b.y0), b.y1);
        // Labels at the nearest distance, 3 pt, get no line; from a gap of 9 on they do.
        if (std::hypot(nx - ix, ny - iy) > 5) {
            set_colour(cr, 0x555555);
            cairo_set_line_width(cr, 0.4);
            cairo_move_to(cr, ix, iy);
            cairo_line_to(cr, nx, ny);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, boxes[k].x0, boxes[k].y1 - kTextSize * 0.25);
        // The text becomes a path so that its outline can be stroked in white first, a rim that
        // keeps it readable over items and lines. stroke_preserve keeps the path for the black
        // fill.
        cairo_text_path(cr, printable_text(p.labels[k].text).c_str());
        set_colour(cr, 0xffffff);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke_preserve(cr);
        set_colour(cr, 0x000000);
        cairo_fill(cr);
    }
}

void draw_title(cairo_t *cr, const plot_picture &p) {
    set_colour(cr, 0x000000);
    set_font(cr, kTitleSize, true);
    text_at(cr, kTitleLeft, 13, fit_text(p.style.title, kTitleSize, p.frame.width - 2 - kTitleLeft, true), 0);
    set_font(cr, kTextSize);
    for (size_t k = 0; k < p.frame.subtitle.size(); k++)
        text_at(cr, kTitleLeft, 23 + 9 * static_cast<double>(k), p.frame.subtitle[k], 0);
}

// cairo writes text as glyph outlines: the title goes into the SVG as its
// <title> element too, so that the file says what it shows.
bool add_svg_title(const char *path, const std::string &title, std::string *error) {
    // Reads the whole file and writes it back to the same path, so cairo must have finished with
    // it first.
    FILE *f = std::fopen(path, "rb");
    if (!f) return *error = std::strerror(errno), false;
    std::string svg;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) svg.append(buf, got);
    std::fclose(f);
    const size_t open = svg.find("<svg");
    // Finds the end of the root element's opening tag, so the title becomes its first child. If
    // either search fails, the file is left as cairo wrote it.
    const size_t close = open == std::string::npos ? open : svg.find('>', open);
    if (close == std::string::npos) return *error = "cairo wrote no <svg> element", false;
    svg.insert(close + 1, "\n<title>" + xml_text(title) + "</title>");
    f = std::fopen(path, "wb");
    if (!f) return *error = std::strerror(errno), false;
    const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    // fclose comes first in the test so that the file is closed even after a short write; buffered
    // data may also fail to reach the disk only at this point.
    if (std::fclose(f) != 0 || !ok) return *error = std::strerror(errno), false;
    return true;
}

}  // namespace

bool draw_picture(const plot_picture &p, const char *path, plot_format format, std::string *error) {
    const plot_frame &f = p.frame;
    cairo_surface_t *surface;
    // The image is sized in pixels, 504 pt at scale 2 being 1008, and stays in memory until the
    // drawing is done. The SVG and PDF surfaces take points and write to the path themselves.
    if (format == PLOT_PNG)
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                             static_cast<int>(std::lround(f.width * f.scale)),
                                             static_cast<int>(std::lround(f.height * f.scale)));
    else if (format == PLOT_SVG)
        surface = cairo_svg_surface_create(path, f.width, f.height);
    else
        surface = cairo_pdf_surface_create(path, f.width, f.height);
    const std::string title = printable_text(p.style.title + " " + p.style.subtitle);
    if (format == PLOT_PDF)
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t *cr = cairo_create(surface);
    // Lets all the drawing functions work in points whatever the format.
    cairo_scale(cr, f.scale, f.scale);
    set_colour(cr, 0xffffff);
    cairo_paint(cr);
    draw_axes(cr, f, p.axes);
    draw_lines(cr, p);
    draw_items(cr, p);
    draw_labels(cr, p);
    draw_legend(cr, p);
    draw_title(cr, p);
    // A cairo context keeps its first error and ignores later calls, so one look after all the
    // drawing is enough. It must be read before the context is destroyed.
    cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (st == CAIRO_STATUS_SUCCESS && format == PLOT_PNG)
        st = cairo_surface_write_to_png(surface, path);
    // Finishing writes out the rest of an SVG or PDF, so a full disk may show only in the
    // surface's status afterwards.
    cairo_surface_finish(surface);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) {
        *error = cairo_status_to_string(st);
        return false;
    }
    // Comes last because it reopens the file, which is complete only once the surface is finished.
    if (format == PLOT_SVG) return add_svg_title(path, title, error);
    return true;
}

#endif
