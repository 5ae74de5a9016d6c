// A private temporary file for data that must be read again (standard
// input from a pipe, gzip decompressed): created 0600 in a folder and
// unlinked at once, with the ending signals blocked in between, so that
// nothing is left behind after success, failure, any signal or even
// SIGKILL; the space returns when the descriptor is closed.
#ifndef QUORVEL_SPILL_FILE_H
#define QUORVEL_SPILL_FILE_H

#include <string>

// The folder temporary files go to: $TMPDIR where it is set and not empty,
// else the folder of `beside` (the output file) where one is given, else /tmp.
std::string spill_folder(const char *beside);

// An open descriptor of a new, already unlinked file in `folder`, or -1
// with errno set.
int open_spill_file(const std::string &folder);

#endif
