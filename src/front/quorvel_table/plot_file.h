// The table tool's plots: each drawn into a file of its own beside its
// destination, which takes the destination's name only when the table has
// been written, so that a run that fails leaves neither a partial image nor
// an image without its table (replacement_file.h).
#ifndef QUORVEL_TABLE_PLOT_FILE_H
#define QUORVEL_TABLE_PLOT_FILE_H

#include <quorvel/quorvel.hpp>

#include "front/quorvel_table/options.h"
#include "input/table_reader.h"

// Checks the destinations o.plot and o.volcano before anything is read or
// written: neither may be a directory or other non-regular file, an input
// file, the file standard output goes to, or another file being written.
// Then creates the temporary beside each.
void open_plot_temp(const options &o);

// Draws the MA plot and the volcano plot asked for into their temporaries.
void draw_plot(const options &o, const table &t, const quorvel::table_options &to,
               const quorvel::table_result &r, const char *sizes_source);

#endif
