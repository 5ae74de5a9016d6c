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
#include <memory>
#include <string>

#include "input/line_guard.h"
#include "input/text_source.h"
#include "util/unwritten_array.h"

class inflate_pipe;

class input_bytes {
public:
    // Reads `name`, decompressing on up to `threads` threads. On failure
    // returns false with *error (naming the file). Running out of memory
    // throws std::bad_alloc.
    bool load(const char *name, int threads, std::string *error);

    // load() in two steps, for reading the text while gzip input is still
    // being inflated (on a thread of its own, with threads > 1): start()
    // reads the file (false with load()'s *error), source() then gives the
    // text as it grows, and finish() waits for its end (false with load()'s
    // *error for damaged gzip data; text() and size() are then empty).
    // finish() must follow a start() that succeeded.
    bool start(const char *name, int threads, std::string *error);
    text_source &source();
    bool finish(std::string *error);

    input_bytes();
    ~input_bytes();

    const char *text() const { return data_.data(); }
    // A warning on what was read (a bgzip file without its end), or "".
    const std::string &warning() const { return warning_; }
    size_t size() const { return data_.size(); }

private:
    bool start_reading(const char *name, int threads, std::string *error);
    bool decompress(std::string *error);
    bool gzip_failed(const std::string &what, std::string *error) const;
    void note_end();

    unwritten_array<char> data_;
    std::string warning_;
    std::string shown_;  // the file's name in messages
    line_guard guard_;   // where reading the file left it
    int threads_ = 1;
    bool without_end_ = false;  // bgzip data without their end block
    std::unique_ptr<inflate_pipe> pipe_;
    std::unique_ptr<whole_text> whole_;
};

#endif
