// The volcano plot of a table: for every item its log2 fold change against
// -log10 of its two-sided p-value, coloured by its call, with the p-value
// at which items are called as a dashed line. An item whose -log10 p is not
// finite is drawn at the top edge as a triangle.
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

plot_frame volcano_frame(const volcano_input &in, plot_format format = PLOT_PNG);

std::vector<std::string> volcano_legend_lines(const volcano_input &in);

bool draw_volcano_plot(const volcano_input &in, const char *path, plot_format format,
                       std::string *error);

#endif
