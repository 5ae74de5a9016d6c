#include "input/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input/decompress.h"
#include "input/line_guard.h"
#include "input/table_reader.h"

namespace {

// What is left of fd, from its current position to its end, checked by
// *guard as it comes. The file is read rather than mapped: a file cut
// short while mapped would kill the program (SIGBUS) instead of giving a
// message. Returns false with errno set, or with *what from the guard.
bool read_rest(int fd, size_t expected, unwritten_array<char> *data, line_guard *guard,
               std::string *what) {
    const size_t kChunk = size_t{1} << 20;
    data->clear();
    // A regular file's room at once (and a chunk to see its end), a stream's
    // as it comes.
    if (expected) data->reserve(expected + kChunk);
    size_t used = 0;
    for (;;) {
        data->resize(used + kChunk);
        const ssize_t got = read(fd, data->data() + used, kChunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        used += static_cast<size_t>(got);
        // gzip is checked once decompressed.
        if (!is_gzip(data->data(), used) && !guard->check(data->data(), used, what)) return false;
    }
    data->resize(used);
    return true;
}

}  // namespace

bool input_bytes::load(const char *name, int threads, std::string *error) {
    const bool is_stdin = std::strcmp(name, "-") == 0;
    const std::string shown = shown_name(name);
    const int fd = is_stdin ? 0 : open(name, O_RDONLY);
    if (fd < 0) {
        *error = std::string(name) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st;
    size_t expected = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) expected = static_cast<size_t>(st.st_size - at);
    }
    line_guard guard;
    std::string what;
    const bool ok = read_rest(fd, expected, &data_, &guard, &what);
    const int err = errno;
    // A file cut short while it was read (by another program): what was
    // read is not the whole table.
    struct stat after;
    const bool shrank = expected && fstat(fd, &after) == 0 && after.st_size < st.st_size;
    if (!is_stdin) close(fd);
    if (!ok) {
        *error = shown + (what.empty() ? ": cannot read: " + std::string(std::strerror(err)) : ":" + what);
        return false;
    }
    if (shrank) {
        *error = shown + ": the file became shorter while it was read (" + std::to_string(data_.size()) +
                 " of " + std::to_string(expected) + " bytes)";
        return false;
    }
    if (is_gzip(data_.data(), data_.size())) {
        unwritten_array<char> plain;
        if (!gunzip(data_.data(), data_.size(), &plain, &what, threads, &guard)) {
            *error = shown + (what[0] >= '0' && what[0] <= '9' ? ":" : ": ") + what;
            return false;
        }
        data_.swap(plain);
    }
    return true;
}
