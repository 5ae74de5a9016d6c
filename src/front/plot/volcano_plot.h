// The volcano plot of a table: for every item its log2 fold change against
// -log10 of its two-sided p-value, coloured by its call, with the p-value
// at which items are called as a dashed line. Where a few items lie far
// above the rest (-log10 p of thousands over a bulk below 50), the axis
// stops at VOLCANO_CAP times the larger of the dashed line and the 99th
// percentile, so that the line and the bulk stay apart; an item above the
// axis, or whose -log10 p is not finite, is drawn at the top edge as a
// triangle, and the note under the axis says so.
#ifndef QUORVEL_VOLCANO_PLOT_H
#define QUORVEL_VOLCANO_PLOT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front/plot/plot_canvas.h"

struct volcano_input {
    const double *log2_fold_change = nullptr;
    const double *log10_p = nullptr;   // log10 of the two-sided p-value
    size_t n = 0;
    const uint8_t *kind = nullptr;     // plot_kind of each item
    plot_style style;                  // size, title and subtitle
    std::string names[2] = {"library 1", "library 2"};
    std::string call_rule;             // how items are called, e.g. "q-value <= 0.05"
    double threshold_p = -1;           // items are called at p below it; below 0: no line
    std::vector<plot_label> labels;
};

// The axis stops at VOLCANO_CAP times the bulk's top where the largest
// -log10 p is beyond twice that.
constexpr double VOLCANO_CAP = 2;

plot_frame volcano_frame(const volcano_input &in, plot_format format = PLOT_PNG);

// Everything the volcano draws: its frame, axes (and note), items and lines.
plot_picture volcano_picture(const volcano_input &in, plot_format format = PLOT_PNG);

std::vector<std::string> volcano_legend_lines(const volcano_input &in);

bool draw_volcano_plot(const volcano_input &in, const char *path, plot_format format,
                       std::string *error);

#endif
