// The MA plot of a table: for every item its abundance A against its fold
// change M, coloured by its call, with the boundaries of significance.
//
//   A = log2 of the mean abundance in counts per million, (x/n1 + y/n2)/2 * 1e6
//   M = log2 of the fold change, (y/n2) / (x/n1)
//
// A zero count is drawn as PSEUDOCOUNT (for drawing only), with a marker of
// its own (a triangle pointing up for x = 0, down for y = 0); an item
// outside the M range is drawn at its edge. Beyond DENSITY_ITEMS items of a
// kind, that kind is drawn as density (see plot_canvas.h).
#ifndef QUORVEL_MA_PLOT_H
#define QUORVEL_MA_PLOT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front/plot/plot_canvas.h"

constexpr double PSEUDOCOUNT = 0.5;

// One point of the boundary curves: the interval (lower, upper) of x.
struct boundary_point {
    int32_t x;
    int32_t lower;  // -1: none
    int32_t upper;  // -1: none
};

struct plot_input {
    const int32_t *x = nullptr, *y = nullptr;
    size_t n = 0;
    const uint8_t *kind = nullptr;    // plot_kind of each item
    bool with_calls = false;          // up, down and none (else significant or not)
    double n1 = 1, n2 = 1;            // the sizes in use (normalised ones need not be whole)
    plot_style style;                 // size, title and subtitle (sizes, significance)
    std::string names[2] = {"library 1", "library 2"};  // the libraries, as the legend says them
    std::string call_rule;            // how items are called, e.g. "q-value <= 0.05"
    std::string boundary_level;       // with boundaries: their significance, e.g. "0.01"
    std::vector<boundary_point> boundary;  // the curves (none: no curves)
    std::vector<plot_label> labels;   // items to name
    int threads = 1;                  // to place the items on
};

// A and M of an item (zero counts as PSEUDOCOUNT).
void item_am(int32_t x, int32_t y, double n1, double n2, double *a, double *m);

plot_frame frame_of(const plot_input &in, plot_format format = PLOT_PNG);

// The legend's lines, for example "up in treat: 3" (in the order drawn).
std::vector<std::string> legend_lines(const plot_input &in);

// Everything the MA plot draws: its frame, axes, items and boundaries
// (smooth lines between the last count of each side and the next).
plot_picture ma_picture(const plot_input &in, plot_format format = PLOT_PNG);

// Draws the plot into `path`. On failure returns false with *error (what
// went wrong, without the path).
bool draw_ma_plot(const plot_input &in, const char *path, plot_format format, std::string *error);

#endif
