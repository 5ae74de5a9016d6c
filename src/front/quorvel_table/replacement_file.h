// Files the table tool writes besides standard output (-o's table,
// -plot's image): each is written into a temporary beside its destination,
// which takes the destination's name only once the run has succeeded, so
// that a run that fails leaves an existing file as it was and no partial
// one. The temporaries are removed at exit and on every signal from
// outside whose default action ends the process (the process then dies of
// the signal). A destination that is a symbolic link is written through it;
// an existing destination keeps its permissions.
#ifndef QUORVEL_TABLE_REPLACEMENT_FILE_H
#define QUORVEL_TABLE_REPLACEMENT_FILE_H

#include <cstdio>

#include "front/quorvel_table/options.h"

// One file being written: its temporary and its destination.
struct replacement;

// Checks the destination `path` before anything is read or written: it
// must not be a directory or other non-regular file, an input file, the
// file standard output goes to, or another file being written. Then creates the temporary beside it and
// returns it, its name in replacement_path(). `option` ("-o", "-plot") and
// `what` ("table", "plot") name it in messages; a failure ends the process.
replacement *begin_replacement(const char *option, const char *what, const char *path,
                               const options &o);

// The temporary's name.
const char *replacement_path(const replacement *r);

// Where the table is written: standard output without -o, else the
// temporary, through bgzip for -o FILE.gz; null where it cannot be opened.
FILE *open_table_output(const options &o, replacement *file);

// Gives the temporary its destination's name (through links); a failure
// ends the process.
void finish_replacement(replacement *r);

// Gives every temporary not yet renamed its destination's name, one after
// another with the ending signals blocked, so that a signal cannot fall
// between two of them (it is delivered after the last). A failure ends the
// process; the files renamed before it keep their new contents.
void commit_replacements();

#endif
