// The MA plot of a table: for every item its abundance A against its fold
// change M, coloured by its call, with the boundaries of significance.
//
//   A = log2 of the mean abundance in counts per million, (x/n1 + y/n2)/2 * 1e6
//   M = log2 of the fold change, (y/n2) / (x/n1)
//
// A zero count is drawn as PSEUDOCOUNT (for drawing only), with a marker of
// its own (a triangle pointing up for x = 0, down for y = 0); an item
// outside the M range is drawn at its edge. Beyond DENSITY_ITEMS items of a
// kind, that kind is drawn as density (a 2D histogram with a colour ramp)
// instead of points, which keeps a plot of millions of items small.
// Drawn with cairo: PNG, SVG or PDF, after the file's name.
#ifndef QUORVEL_MA_PLOT_H
#define QUORVEL_MA_PLOT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr double PSEUDOCOUNT = 0.5;
constexpr size_t DENSITY_ITEMS = 5000;

enum plot_format { PLOT_PNG, PLOT_SVG, PLOT_PDF };

// The format a file name asks for; false for any other name.
bool plot_format_of(const char *path, plot_format *format);

// Whether this build can draw (it was built with cairo).
bool plot_available();

// One point of the boundary curves: the interval (lower, upper) of x.
struct boundary_point {
    int32_t x;
    int32_t lower;  // -1: none
    int32_t upper;  // -1: none
};

enum plot_kind : uint8_t { KIND_NONE, KIND_UP, KIND_DOWN, KIND_SIGNIFICANT, KIND_COUNT };

struct plot_input {
    const int32_t *x = nullptr, *y = nullptr;
    size_t n = 0;
    const uint8_t *kind = nullptr;    // plot_kind of each item
    bool with_calls = false;          // up, down and none (else significant or not)
    double n1 = 1, n2 = 1;            // the sizes in use (normalised ones need not be whole)
    std::string rule;                 // with_calls: the rule that made them, the legend's heading
    std::string title;                // the first line of the title
    std::string subtitle;             // the second (sizes, significance)
    std::vector<boundary_point> boundary;  // with_calls: the curves (none: not drawn)
    int threads = 1;                  // to place the items on
};

// Where the data lie on the canvas, for drawing and for reading a plot back.
struct plot_frame {
    double width, height;              // of the canvas, in pixels (points)
    double left, right, top, bottom;   // the plotting area
    double a_min, a_max, m_min, m_max; // its data ranges
    double px(double a) const { return left + (a - a_min) / (a_max - a_min) * (right - left); }
    double py(double m) const { return bottom - (m - m_min) / (m_max - m_min) * (bottom - top); }
};

// A and M of an item (zero counts as PSEUDOCOUNT).
void item_am(int32_t x, int32_t y, double n1, double n2, double *a, double *m);

plot_frame frame_of(const plot_input &in);

// The legend's lines, for example "up: 3" (in the order drawn).
std::vector<std::string> legend_lines(const plot_input &in);

// The colour of a kind, as 0xRRGGBB.
uint32_t kind_colour(plot_kind kind);
// The colours of the upper and lower boundary curves.
constexpr uint32_t UPPER_CURVE_COLOUR = 0x8c1010, LOWER_CURVE_COLOUR = 0x0b3d7a;

// Draws the plot into `path`. On failure returns false with *error (what
// went wrong, without the path).
bool draw_ma_plot(const plot_input &in, const char *path, plot_format format, std::string *error);

#endif
