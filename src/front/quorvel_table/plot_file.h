// The table tool's plot: drawn into a file of its own beside its
// destination, which takes the destination's name only when the table has
// been written, so that a run that fails leaves neither a partial image nor
// an image without its table. The temporary is removed at exit and on
// SIGINT, SIGTERM, SIGHUP and SIGPIPE (the process then dies of the signal).
// A destination that is a symbolic link is written through it.
#ifndef QUORVEL_TABLE_PLOT_FILE_H
#define QUORVEL_TABLE_PLOT_FILE_H

#include <quorvel/quorvel.hpp>

#include "front/quorvel_table/options.h"
#include "input/table_reader.h"

// Checks the destination o.plot before anything is read or written: it must
// not be a directory or other non-regular file, an input file, or the file
// standard output goes to. Then creates the temporary beside it.
void open_plot_temp(const options &o);

// Draws the MA plot of the table's results into the temporary.
void draw_plot(const options &o, const table &t, const quorvel::table_result &r,
               const char *sizes_source);

// Gives the temporary the plot's name (the destination's, through links).
void finish_plot(const char *path);

#endif
