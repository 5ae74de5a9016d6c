// Input that cannot be a table, refused while it is being read, before it
// is held whole: a NUL byte (binary data, a gzip bomb of zeros, /dev/zero)
// or a line longer than MAX_LINE_BYTES. Streams (pipes, gzip) are checked
// as they grow, so their memory stays bounded by the table they hold.
#ifndef QUORVEL_LINE_GUARD_H
#define QUORVEL_LINE_GUARD_H

#include <cstddef>
#include <cstdint>
#include <string>

// The longest line a table may have (a count matrix's header of some
// hundred thousand columns fits).
constexpr size_t MAX_LINE_BYTES = size_t{16} << 20;

class line_guard {
public:
    // Checks the bytes of data[0, size) not checked yet (data holds the
    // whole input so far; it may have moved since the last call). On a bad
    // line returns false with *what as "LINE: problem", LINE counted from 1.
    bool check(const char *data, size_t size, std::string *what);

private:
    size_t checked_ = 0;     // bytes [0, checked_) hold no NUL
    size_t line_start_ = 0;  // where the line being read starts
    size_t no_newline_ = 0;  // [line_start_, no_newline_) holds no line end
};

#endif
