// The bytes of one input file, or of standard input ("-"), ready to parse.
// A regular file is mapped rather than copied, from the descriptor's
// current position: standard input may have been read in part already (by
// the shell, or by an earlier "-"), and what was read is not read again;
// afterwards the position is at the end, as after cat. gzip input,
// recognised by its content, is decompressed.
#ifndef QUORVEL_INPUT_BYTES_H
#define QUORVEL_INPUT_BYTES_H

#include <cstddef>
#include <string>
#include <vector>

class input_bytes {
public:
    input_bytes() = default;
    ~input_bytes() { release(); }
    input_bytes(const input_bytes &) = delete;
    input_bytes &operator=(const input_bytes &) = delete;

    // Reads `name`, decompressing on up to `threads` threads. On failure
    // returns false with *error (naming the file).
    bool load(const char *name, int threads, std::string *error);

    const char *text() const { return text_; }
    size_t size() const { return size_; }

private:
    void release();
    const char *text_ = nullptr;
    size_t size_ = 0, mapped_ = 0;
    void *map_ = nullptr;
    std::vector<char> data_;
};

#endif
