// The table tool's -o FILE: the table is written into a file of its own
// beside FILE, which takes FILE's name only once the run has succeeded, so
// that a run that fails leaves an existing FILE as it was.
#ifndef QUORVEL_TABLE_OUTPUT_FILE_H
#define QUORVEL_TABLE_OUTPUT_FILE_H

#include <cstdio>

// Creates the temporary beside path (removed at exit unless committed) and
// returns it open for writing; a failure ends the process.
FILE *open_output_temp(const char *path);

// Closes the temporary and gives it path's name; false (errno set) on failure.
bool commit_output(FILE *f, const char *path);

#endif
