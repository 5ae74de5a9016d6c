#include "input/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "input/decompress.h"
#include "input/inflate_pipe.h"
#include "input/line_guard.h"
#include "input/table_reader.h"
#include "util/parallel.h"

namespace {

// The bytes [at, at + size) of a regular file, read into `to` on up to
// `threads` threads at once: copying a large file out of the page cache
// is most of loading it. Returns how many were read from `at` on without
// a gap (fewer where the file ended early), or -1 with errno set.
ssize_t read_at_once(int fd, off_t at, size_t size, int threads, char *to) {
    const size_t pieces = static_cast<size_t>(threads);
    std::vector<size_t> got(pieces, 0);
    std::vector<int> error(pieces, 0);
    quorvel::detail::parallel_for(pieces, threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            const size_t begin = size * k / pieces, end = size * (k + 1) / pieces;
            while (begin + got[k] < end) {
                const size_t from = begin + got[k];
                const ssize_t n = pread(fd, to + from, end - from, at + static_cast<off_t>(from));
                if (n == 0) break;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    error[k] = errno;
                    break;
                }
                got[k] += static_cast<size_t>(n);
            }
        }
    });
    size_t used = 0;
    for (size_t k = 0; k < pieces; k++) {
        if (error[k]) {
            errno = error[k];
            return -1;
        }
        used += got[k];
        if (got[k] < size * (k + 1) / pieces - size * k / pieces) break;
    }
    return static_cast<ssize_t>(used);
}

// What is left of fd, from its current position `at` to its end (a
// regular file's `expected` bytes: on several threads when it is large),
// checked by *guard as it comes. The file is read rather than mapped: a
// file cut short while mapped would kill the program (SIGBUS) instead of
// giving a message. Returns false with errno set, or with *what from the
// guard.
bool read_rest(int fd, off_t at, size_t expected, int threads, unwritten_array<char> *data,
               line_guard *guard, std::string *what) {
    const size_t kChunk = size_t{1} << 20;
    data->clear();
    // A regular file's room at once (and a chunk to see its end), a stream's
    // as it comes.
    if (expected) data->reserve(expected + kChunk);
    size_t used = 0;
    if (threads > 1 && expected >= 8 * kChunk) {
        data->resize(expected);
        const ssize_t got = read_at_once(fd, at, expected, threads, data->data());
        if (got < 0) return false;
        used = static_cast<size_t>(got);
        // Where a read of the file descriptor would have left it.
        if (lseek(fd, at + static_cast<off_t>(used), SEEK_SET) < 0) return false;
        if (!is_gzip(data->data(), used) && !guard->check(data->data(), used, what)) return false;
    }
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

input_bytes::input_bytes() = default;
input_bytes::~input_bytes() = default;

bool input_bytes::load(const char *name, int threads, std::string *error) {
    return start_reading(name, threads, error) && decompress(error);
}

bool input_bytes::start_reading(const char *name, int threads, std::string *error) {
    const bool is_stdin = std::strcmp(name, "-") == 0;
    const std::string shown = shown_name(name);
    const int fd = is_stdin ? 0 : open(name, O_RDONLY);
    if (fd < 0) {
        *error = std::string(name) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st;
    size_t expected = 0;
    off_t at = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) expected = static_cast<size_t>(st.st_size - at);
    }
    line_guard guard;
    std::string what;
    const bool ok = read_rest(fd, at, expected, threads, &data_, &guard, &what);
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
    shown_ = shown;
    threads_ = threads;
    guard_ = guard;
    return true;
}

bool input_bytes::decompress(std::string *error) {
    if (!is_gzip(data_.data(), data_.size())) return true;
    unwritten_array<char> plain;
    std::string what;
    if (!gunzip(data_.data(), data_.size(), &plain, &what, threads_, &guard_)) return gzip_failed(what, error);
    note_end();
    data_.swap(plain);
    return true;
}

bool input_bytes::gzip_failed(const std::string &what, std::string *error) const {
    *error = shown_ + (what[0] >= '0' && what[0] <= '9' ? ":" : ": ") + what;
    return false;
}

void input_bytes::note_end() {
    if (bgzip_without_end(data_.data(), data_.size()))
        warning_ = shown_ + ": warning: the bgzip data end without bgzip's end-of-file block: the file "
                            "may be truncated (a killed bgzip, an interrupted copy): compare it with "
                            "its source, or compress it again";
}

bool input_bytes::start(const char *name, int threads, std::string *error) {
    if (!start_reading(name, threads, error)) return false;
    if (threads > 1 && gzip_supported() && is_gzip(data_.data(), data_.size())) {
        note_end();
        pipe_.reset(new inflate_pipe(&data_, threads, guard_));
        return true;
    }
    if (!decompress(error)) return false;
    whole_.reset(new whole_text(data_.data(), data_.size()));
    return true;
}

text_source &input_bytes::source() {
    if (pipe_) return *pipe_;
    return *whole_;
}

bool input_bytes::finish(std::string *error) {
    if (pipe_) {
        std::string what;
        const bool ok = pipe_->finish(&data_, &what);
        pipe_.reset();
        if (!ok) {
            warning_.clear();  // as load() leaves it
            return gzip_failed(what, error);
        }
        return true;
    }
    return true;
}
