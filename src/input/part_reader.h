// One input read in parts of bounded size that end at line ends, as many
// times as a run needs (a pass each): a regular file is read again from
// where its first pass started; standard input that is not a regular file,
// and gzip (decompressed as a stream), are copied as they are read the
// first time into a private temporary file (spill_file.h), which the
// later passes read. The input is checked as input_bytes checks it (no
// NUL byte, no line longer than MAX_LINE_BYTES), with the same messages.
#ifndef QUORVEL_PART_READER_H
#define QUORVEL_PART_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/unwritten_array.h"

class part_reader {
public:
    part_reader();
    ~part_reader();
    part_reader(const part_reader &) = delete;
    part_reader &operator=(const part_reader &) = delete;

    // Opens `name` ("-": standard input) for parts of about `part_bytes`
    // bytes; a copy, where one is needed, goes to `spill_folder`. False
    // with *error naming the file.
    bool open(const char *name, size_t part_bytes, const std::string &spill_folder,
              std::string *error);

    // The next part in [*data, *data + *size) (size 0: the input is
    // over), valid until the next call. It ends with a line end, except
    // the input's last; the first part of a pass holds the input's first
    // two lines that are neither blank nor start with "#" (or the whole
    // input). lines_before: the lines of the input before it, for the
    // messages. False with *error.
    bool next(const char **data, size_t *size, uint64_t lines_before, std::string *error);

    // Back to the start, for the next pass.
    bool rewind(std::string *error);

    // A warning on what was read (a bgzip file without its end), or "".
    const std::string &warning() const { return warning_; }
    // Whether a temporary copy was made, and its size.
    bool spilled() const;
    uint64_t spilled_bytes() const;

private:
    struct source;
    bool fill(std::string *error);   // more bytes into buf_, or end_
    bool check(const char *p, size_t n, uint64_t lines_before, std::string *error);

    std::string name_, shown_;
    std::unique_ptr<source> src_;
    unwritten_array<char> buf_;
    size_t part_ = 0;
    size_t held_ = 0;        // bytes in buf_
    size_t given_ = 0;       // the bytes of the part given last, at buf_'s start
    bool end_ = false;       // the source has nothing more
    bool first_ = true;      // the next part is a pass's first
    std::string warning_;
};

#endif
