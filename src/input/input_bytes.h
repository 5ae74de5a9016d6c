// The bytes of one input file, or of standard input ("-"), ready to parse.
// Read from the descriptor's current position: standard input may have
// been read in part already (by the shell, or by an earlier "-"), and what
// was read is not read again; afterwards the position is at the end, as
// after cat. gzip input, recognised by its content, is decompressed. Input
// that cannot be a table (a NUL byte, a line longer than 16 MiB) is refused
// as it is read, before it is held whole.
#ifndef QUORVEL_INPUT_BYTES_H
#define QUORVEL_INPUT_BYTES_H

#include <cstddef>
#include <string>

#include "util/unwritten_array.h"

class input_bytes {
public:
    // Reads `name`, decompressing on up to `threads` threads. On failure
    // returns false with *error (naming the file). Running out of memory
    // throws std::bad_alloc.
    bool load(const char *name, int threads, std::string *error);

    const char *text() const { return data_.data(); }
    // A warning on what was read (a bgzip file without its end), or "".
    const std::string &warning() const { return warning_; }
    size_t size() const { return data_.size(); }

private:
    unwritten_array<char> data_;
    std::string warning_;
};

#endif
