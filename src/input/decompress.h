// gzip input, recognised by its content: one member or many. The members
// are inflated one after another as a stream (zlib), the output growing
// with what was really decompressed and checked line by line as it grows;
// bgzip's members (blocks of at most 64 KiB, each stating its own size)
// are inflated in parallel (libdeflate, where the build found it), and
// any doubt about a block sends the whole file back to the stream. Without
// zlib gzip input is refused with a message saying so.
#ifndef QUORVEL_DECOMPRESS_H
#define QUORVEL_DECOMPRESS_H

#include <cstddef>
#include <string>
#include <vector>

#include "util/unwritten_array.h"

class line_guard;

// Where a reader on another thread takes the output as it grows: the
// inflater asks it before the output may move, and tells it what is
// decompressed and checked. A fallback that writes the output again from
// its start, after some was told, writes into a fresh array and hands it
// over whole at the end.
class gunzip_sink {
public:
    // Resizes *out to n bytes, where the reader may hold a pointer into it.
    virtual void resize(unwritten_array<char> *out, size_t n) = 0;
    // out[0, used) is decompressed and checked.
    virtual void ready(const char *out, size_t used) = 0;
    // Whether anything was told.
    virtual bool told() const = 0;
    // The whole output, written again from its start (after told()).
    virtual void replace(unwritten_array<char> *out) = 0;

protected:
    ~gunzip_sink() = default;
};

// Starts with the gzip magic bytes.
bool is_gzip(const char *data, size_t size);

// bgzip's data without the empty block bgzip writes at the end of every
// file: the first member is a bgzip block and the last 28 bytes are not
// that block (a killed bgzip, an interrupted copy cut at a block's end,
// which otherwise reads as a whole, shorter file).
bool bgzip_without_end(const char *data, size_t size);

// Whether this build can decompress gzip.
bool gzip_supported();

// The message for a fault zlib reports (its z_stream's msg) in member
// `member` (from 0) of a gzip file; in builds with zlib.
std::string zlib_fault_text(const char *message, size_t member);

// Decompresses every member of [data, data + size) into *out, on up to
// `threads` threads where the members are bgzip's blocks, checking the
// output with *guard as it grows. On a damaged or truncated file, or a
// line the guard refuses, returns false with *error (a guard's message
// starts with the line number).
bool gunzip(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
            int threads, line_guard *guard);

// The same, telling *sink (unless null) of the output as it grows.
bool gunzip(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
            int threads, line_guard *guard, gunzip_sink *sink);

#endif
