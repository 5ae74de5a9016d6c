// What the plots share: a canvas of a size in inches (a PNG at a resolution
// in dots per inch, SVG and PDF in points) with text of at least 7 pt at
// the default size; items placed on it drawn as points, or as density where
// a kind has many (sparse bins stay points of their kind's full colour);
// labels placed without overlaps; the legend; and the title. Drawn with
// cairo, after the file's name.
#ifndef QUORVEL_PLOT_CANVAS_H
#define QUORVEL_PLOT_CANVAS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t DENSITY_ITEMS = 5000;
// In density mode, a bin with at most this many items draws them as points.
constexpr uint32_t SPARSE_BIN_ITEMS = 2;

enum plot_format { PLOT_PNG, PLOT_SVG, PLOT_PDF };

// The format a file name asks for; false for any other name.
bool plot_format_of(const char *path, plot_format *format);

// Whether this build can draw (it was built with cairo).
bool plot_available();

// KIND_SIGNIFICANT: significant, without a direction (no longer drawn by
// the table tool, which always calls up and down).
enum plot_kind : uint8_t { KIND_NONE, KIND_UP, KIND_DOWN, KIND_SIGNIFICANT, KIND_COUNT };

// The colour of a kind, as 0xRRGGBB.
uint32_t kind_colour(plot_kind kind);
// The colours of the upper and lower boundaries.
constexpr uint32_t UPPER_CURVE_COLOUR = 0x8c1010, LOWER_CURVE_COLOUR = 0x0b3d7a;

// What every plot is given besides its items.
struct plot_style {
    double width_in = 7, height_in = 4.5;  // the figure's size in inches
    double dpi = 300;                       // of a PNG
    std::string title;                      // the first line of the title
    std::string subtitle;                   // the second (sizes, the rule of the calls)
};

// Where the data lie on the canvas, in points (1/72 in) from its top left.
struct plot_frame {
    double width, height;               // of the canvas
    double scale;                       // pixels of a PNG per point (dpi / 72)
    double left, right, top, bottom;    // the plotting area
    double x_min, x_max, y_min, y_max;  // its data ranges
    double legend_left, legend_top;     // where the legend's first row begins (its base line)
    double legend_column;               // the width of a legend column
    int legend_columns;                 // 1 on the right; 1 or 2 under the plot
    std::vector<std::string> subtitle;  // the subtitle's lines
    double px(double v) const { return left + (v - x_min) / (x_max - x_min) * (right - left); }
    double py(double v) const { return bottom - (v - y_min) / (y_max - y_min) * (bottom - top); }
};

// The frame of a canvas for data in [x_lo, x_hi] x [y_lo, y_hi], leaving
// room for the title and a legend of these lines: on the right where it
// takes at most a third of the width, else under the plot.
plot_frame frame_for(const plot_style &style, plot_format format, double x_lo, double x_hi,
                     double y_lo, double y_hi, const std::vector<std::string> &legend);

enum plot_marker : uint8_t { MARK_CIRCLE, MARK_TRIANGLE_UP, MARK_TRIANGLE_DOWN };

// Items placed on a frame (points), each of a kind and a marker.
struct placed_items {
    std::vector<float> px, py;
    const uint8_t *kind = nullptr;
    std::vector<uint8_t> marker;
    size_t size() const { return px.size(); }
};

struct plot_label {
    size_t item;       // the item it names
    std::string text;  // its identifier
};

struct legend_entry {
    std::string text;
    uint32_t swatch = 0;               // a square of this colour, or
    std::vector<uint32_t> lines;       // short lines of these colours
    bool dashed = false;
};

// The legend's lines of text.
std::vector<std::string> legend_texts(const std::vector<legend_entry> &entries);

// The legend's squares of the items' kinds, "name: count" in the kind's
// colour (a kind beyond the list counts as KIND_NONE).
struct kind_legend {
    size_t counts[KIND_COUNT] = {};
    kind_legend(const uint8_t *kind, size_t n);
    legend_entry entry(plot_kind k, const std::string &name) const;
};

// A line in data coordinates, drawn smooth (antialiased: its core keeps
// its colour, so that a picture can still be read back).
struct plot_polyline {
    std::vector<double> x, y;  // NaN in y: a gap
    uint32_t colour;
    bool dashed = false;
};

struct plot_axes {
    std::string x_label, y_label, note;  // note: a small line under the x label
    bool zero_line_x = false, zero_line_y = false;
};

// Everything a plot draws.
struct plot_picture {
    plot_style style;
    plot_frame frame;
    plot_axes axes;
    placed_items items;
    std::vector<plot_polyline> lines;
    std::vector<legend_entry> legend;
    std::vector<plot_label> labels;
};

// Where a label is placed: its text box in points; placed false when no
// place without overlaps was found.
struct label_box {
    double x0, y0, x1, y1;
    bool placed;
};
// Places the labels in order, each beside its item, inside the plotting
// area and clear of the labels placed before it and of their items; of
// those places, the nearest clear of every item, else the one over fewest.
std::vector<label_box> place_labels(const plot_picture &p);

// Draws the picture into `path`. On failure returns false with *error.
bool draw_picture(const plot_picture &p, const char *path, plot_format format, std::string *error);

// Text that fits into `width` points at `size` pt: itself, or its start and
// its end joined by an ellipsis (the end of a path or a name tells most).
std::string fit_text(const std::string &s, double size, double width, bool bold = false);
// Text broken at blanks into lines of at most `width` points (a word wider
// than that shortened by fit_text).
std::vector<std::string> wrap_text(const std::string &s, double size, double width);

// Text as cairo and XML take it: each byte that is not part of valid UTF-8,
// and each control character, becomes U+FFFD.
std::string printable_text(const std::string &s);
// printable_text with the XML specials escaped, for an SVG's text.
std::string xml_text(const std::string &s);

#endif
