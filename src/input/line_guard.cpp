/*
 * Checks growing input step by step, keeping offsets between calls so that an unfinished line's
 * search resumes where it ended. Each call scans the new bytes for NUL, then moves the line start
 * forward until no line end is left or a line proves too long.
 */
#include "input/line_guard.h"

#include "input/text_lines.h"

#include <algorithm>
#include <cstring>

namespace {

std::string at_line(const char *data, size_t at, const char *problem) {
    const size_t line = 1 + static_cast<size_t>(std::count(data, data + at, '\n'));
    return std::to_string(line) + ": " + problem;
}

}  // namespace

bool line_guard::check(const char *data, size_t size, std::string *what) {
    if (size > checked_) {
        const void *nul = std::memchr(data + checked_, '\0', size - checked_);
        if (nul) {
            *what = at_line(data, static_cast<size_t>(static_cast<const char *>(nul) - data),
                            NUL_MESSAGE);
            return false;
        }
        checked_ = size;
    }
    // Look for a line end within MAX_LINE_BYTES of each line's start, a
    // window at a time: lines are skipped by the window, not one by one.
    for (;;) {
        const size_t from = std::max(line_start_, no_newline_);
        // The extra byte is room for the line end: 16777216 bytes and then a newline pass,
        // 16777217 bytes without one fail.
        const size_t to = std::min(size, line_start_ + MAX_LINE_BYTES + 1);
        // The last line end will do, as lines ending before it lie within the window too.
        const void *eol = from < to ? memrchr(data + from, '\n', to - from) : nullptr;
        if (eol) {
            line_start_ = static_cast<size_t>(static_cast<const char *>(eol) - data) + 1;
            no_newline_ = line_start_;
            continue;
        }
        no_newline_ = std::max(no_newline_, to);
        if (to == line_start_ + MAX_LINE_BYTES + 1) {
            *what = at_line(data, line_start_, "a line longer than 16 MiB (16777216 bytes)");
            return false;
        }
        return true;
    }
}
