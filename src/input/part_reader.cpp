/*
 * Hands out a text input in parts that end at line ends, so that it can be read, more than once,
 * without being held whole. After open(), each next() drops the part given before, calls fill()
 * until enough is held, cuts after the last line end and checks the part. fill() takes plain text
 * from the source, which reads the file, inflates it or reads the temporary copy. gzip input and
 * input that cannot seek are copied during the first pass, and rewind() turns to that copy, so the
 * first pass must reach the end before it.
 */
#include "input/part_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "input/decompress.h"
#include "input/line_guard.h"
#include "input/spill_file.h"
#include "input/text_lines.h"

#ifdef QUORVEL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// read() that retries on EINTR: bytes read, 0 at the end, -1 on error.
ssize_t read_some(int fd, char *to, size_t n) {
    for (;;) {
        const ssize_t got = read(fd, to, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// write() may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from spinning.
bool write_all(int fd, const char *p, size_t n) {
    while (n) {
        const ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Whether [p, p + n) holds two lines that are neither blank nor start with "#".
bool two_content_lines(const char *p, size_t n) {
    int found = 0;
    for (line_cursor c{p, p + n}; c.next();)
        if (!c.blank() && !c.comment() && ++found == 2) return true;
    return false;
}

}  // namespace

// Where the bytes come from: the file (or standard input), inflated where
// it is gzip, copied to the spill file on the first pass where it must be;
// on later passes the spill file.
struct part_reader::source {
    int fd = -1;
    bool is_stdin = false, regular = false;
    off_t start = 0;          // a regular file's position when opened
    char peek[2];
    // `peeked` bytes were read ahead and `peek_used` of them handed on; raw() gives out the
    // difference before it reads further.
    size_t peeked = 0, peek_used = 0;  // the first bytes, read to recognise gzip
    bool gzip = false;
    int spill = -1;           // the temporary copy, or -1
    bool from_spill = false;  // this pass reads it
    uint64_t spill_bytes = 0;
    std::string spill_folder;
#ifdef QUORVEL_HAVE_ZLIB
    z_stream z{};
    // Set once inflateInit2() has succeeded, so that the destructor ends only a stream that was
    // begun.
    bool z_open = false;
    unwritten_array<char> in;  // compressed bytes
    // in_end means that the file has no more compressed bytes, z_done that the last member and any
    // padding are finished. Output can still be due between the two.
    bool in_end = false, z_done = false;
    uint64_t in_total = 0;     // compressed bytes read
    size_t member = 0;
    unsigned char head[18];    // the first member's first bytes
    size_t head_size = 0;
    unsigned char tail[28];    // the last compressed bytes
    size_t tail_size = 0;
#endif

    ~source() {
#ifdef QUORVEL_HAVE_ZLIB
        if (z_open) inflateEnd(&z);
#endif
        // Standard input belongs to the process and stays open; the descriptors opened here are
        // closed.
        if (fd >= 0 && !is_stdin) close(fd);
        if (spill >= 0) close(spill);
    }

    // The raw bytes of the file, the peeked ones first.
    ssize_t raw(char *to, size_t n) {
        // A pipe cannot be moved back, so the peeked bytes are kept and served from here. They
        // come as a short read of their own, which callers must not take for the end; only 0 means
        // that.
        if (peek_used < peeked) {
            const size_t k = std::min(n, peeked - peek_used);
            std::memcpy(to, peek + peek_used, k);
            peek_used += k;
            return static_cast<ssize_t>(k);
        }
        return read_some(fd, to, n);
    }

#ifdef QUORVEL_HAVE_ZLIB
    void note_compressed(const char *p, size_t n) {
        for (size_t i = 0; i < n && head_size < sizeof head; i++) head[head_size++] = static_cast<unsigned char>(p[i]);
        if (n >= sizeof tail) {
            std::memcpy(tail, p + n - sizeof tail, sizeof tail);
            tail_size = sizeof tail;
        } else {
            // The new bytes do not fill the tail, so the newest old ones are kept in front of
            // them. With 28 held and 10 new, keep is 18: the last 18 move to the front and the 10
            // follow.
            const size_t keep = std::min(tail_size, sizeof tail - n);
            std::memmove(tail, tail + tail_size - keep, keep);
            std::memcpy(tail + keep, p, n);
            tail_size = keep + n;
        }
    }

    // More compressed input after what is left unread; false on a read error.
    bool refill() {
        const size_t kIn = size_t{1} << 20;
        if (in.size() < kIn) in.resize(kIn);
        // Callers come here with 0 or 1 byte unread, so there is always room to read into, and a 0
        // from raw() means the end of the file.
        const size_t left = z.avail_in;
        if (left) std::memmove(in.data(), z.next_in, left);
        const ssize_t got = raw(in.data() + left, kIn - left);
        if (got < 0) return false;
        if (got == 0) in_end = true;
        note_compressed(in.data() + left, static_cast<size_t>(got));
        in_total += static_cast<uint64_t>(got);
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = static_cast<uInt>(left + static_cast<size_t>(got));
        return true;
    }

    // Inflates up to n bytes into `to`: *got of them (0 at the end). The
    // messages are those of the whole-file decompression.
    bool inflate_some(char *to, size_t n, size_t *got, std::string *error) {
        *got = 0;
        if (z_done) return true;
        z.next_out = reinterpret_cast<Bytef *>(to);
        // avail_out is a uInt, narrower than size_t on common 64-bit platforms, so one call is
        // held to 1 GiB.
        z.avail_out = static_cast<uInt>(std::min<size_t>(n, size_t{1} << 30));
        const size_t room = z.avail_out;
        for (;;) {
            // At the end of the file inflate() is still called with no input, as zlib may hold
            // output that did not fit before.
            if (z.avail_in == 0 && !in_end && !refill()) {
                *error = std::string("cannot read: ") + std::strerror(errno);
                return false;
            }
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                member++;
                // Recognising another member takes two bytes, and a read may have ended between
                // them.
                while (z.avail_in < 2 && !in_end)
                    if (!refill()) {
                        *error = std::string("cannot read: ") + std::strerror(errno);
                        return false;
                    }
                if (z.avail_in == 0) {
                    z_done = true;
                    break;
                }
                const char *next = reinterpret_cast<const char *>(z.next_in);
                if (!is_gzip(next, z.avail_in)) {
                    // Padding after the last member (some tools add zeros) ends the data.
                    const uint64_t at = in_total - z.avail_in;
                    // The zeros may run on over several refills, and each byte up to the end of
                    // the file has to be zero.
                    for (;;) {
                        for (uInt i = 0; i < z.avail_in; i++)
                            if (z.next_in[i] != 0) {
                                *error = "data after the end of the gzip stream (at byte " +
                                         std::to_string(at) + ")";
                                return false;
                            }
                        z.avail_in = 0;
                        if (in_end) break;
                        if (!refill()) {
                            *error = std::string("cannot read: ") + std::strerror(errno);
                            return false;
                        }
                    }
                    z_done = true;
                    break;
                }
                // Readies zlib for the next member and leaves the unread input and the output
                // position alone, so members run together in `to`.
                inflateReset(&z);
                if (z.avail_out == 0) break;
                continue;
            }
            if (r == Z_MEM_ERROR) throw std::bad_alloc();
            if (r == Z_DATA_ERROR || r == Z_STREAM_ERROR || r == Z_NEED_DICT) {
                *error = zlib_fault_text(z.msg, member);
                return false;
            }
            // A full buffer is tested before truncation: there may be more output to come, and a
            // truncated file is then reported by a later call. Z_BUF_ERROR, which only says that
            // no progress was possible, is also settled by these two tests.
            if (z.avail_out == 0) break;
            if (z.avail_in == 0 && in_end) {
                *error = "truncated gzip data: the file ends inside member " + std::to_string(member + 1);
                return false;
            }
        }
        *got = room - z.avail_out;
        return true;
    }
#endif

    // Up to n plain bytes into `to`: *got (0 at the end); false with
    // *error (without the file's name).
    bool plain(char *to, size_t n, size_t *got, std::string *error) {
        // Returning here also keeps the copy from being appended to itself.
        if (from_spill) {
            const ssize_t k = read_some(spill, to, n);
            if (k < 0) {
                *error = "cannot read its temporary copy in " + spill_folder + ": " + std::strerror(errno);
                return false;
            }
            *got = static_cast<size_t>(k);
            return true;
        }
        if (gzip) {
#ifdef QUORVEL_HAVE_ZLIB
            if (!inflate_some(to, n, got, error)) return false;
#else
            *error = "gzip input needs a build with zlib (Debian's zlib1g-dev); decompress it first, "
                     "for example with zcat";
            return false;
#endif
        } else {
            const ssize_t k = raw(to, n);
            if (k < 0) {
                *error = std::string("cannot read: ") + std::strerror(errno);
                return false;
            }
            *got = static_cast<size_t>(k);
        }
        // The copy takes the plain text, after inflating, so later passes need no zlib.
        if (spill >= 0 && *got) {
            if (!write_all(spill, to, *got)) {
                *error = "cannot write its temporary copy in " + spill_folder + ": " + std::strerror(errno) +
                         " (TMPDIR chooses the folder)";
                return false;
            }
            spill_bytes += *got;
        }
        return true;
    }
};

part_reader::part_reader() = default;
part_reader::~part_reader() = default;

bool part_reader::spilled() const { return src_ && src_->spill >= 0; }
uint64_t part_reader::spilled_bytes() const { return src_ ? src_->spill_bytes : 0; }

bool part_reader::open(const char *name, size_t part_bytes, const std::string &spill_folder,
                       std::string *error) {
    name_ = name;
    shown_ = shown_name(name);
    // Parts are asked for in steps of at least 64 KiB, however small part_bytes is.
    part_ = std::max<size_t>(part_bytes, 1 << 16);
    // Drops any source opened before, which closes its descriptors.
    src_.reset(new source);
    source &s = *src_;
    s.is_stdin = std::strcmp(name, "-") == 0;
    s.fd = s.is_stdin ? 0 : ::open(name, O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) {
        *error = std::string(name) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        s.regular = true;
        // Taken before the peek below moves the position, so that rewind() returns to the first
        // byte this reader was given. Standard input redirected from a file may start past 0.
        s.start = lseek(s.fd, 0, SEEK_CUR);
        if (s.start < 0) s.regular = false;
    }
    // The first two bytes tell gzip.
    while (s.peeked < 2) {
        const ssize_t got = read_some(s.fd, s.peek + s.peeked, 2 - s.peeked);
        if (got < 0) {
            *error = shown_ + ": cannot read: " + std::strerror(errno);
            return false;
        }
        // Input of 0 or 1 byte ends here with `peeked` below 2.
        if (got == 0) break;
        s.peeked += static_cast<size_t>(got);
    }
    s.gzip = is_gzip(s.peek, s.peeked);
#ifdef QUORVEL_HAVE_ZLIB
    if (s.gzip) {
        // 16 added to the window bits makes zlib expect a gzip header and check the gzip trailer.
        if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
        s.z_open = true;
    }
#endif
    // A pipe cannot be read twice, and a gzip file would have to be inflated again. A plain
    // regular file is simply read again from `start`.
    if (s.gzip || !s.regular) {
        s.spill_folder = spill_folder;
        s.spill = open_spill_file(spill_folder);
        if (s.spill < 0) {
            *error = shown_ + ": cannot make its temporary copy in " + spill_folder + ": " +
                     std::strerror(errno) + " (TMPDIR chooses the folder)";
            return false;
        }
    }
    return true;
}

bool part_reader::fill(std::string *error) {
    const size_t kRead = size_t{1} << 20;
    // New bytes go behind the held_ ones, so room for a full read is made first.
    if (buf_.size() < held_ + kRead) buf_.resize(held_ + kRead);
    size_t got;
    std::string what;
    // A message that starts with a line number is joined as "name:12: ...", any other as "name:
    // ...".
    if (!src_->plain(buf_.data() + held_, kRead, &got, &what)) {
        *error = shown_ + (what[0] >= '0' && what[0] <= '9' ? ":" : ": ") + what;
        return false;
    }
    if (got == 0) {
        end_ = true;
#ifdef QUORVEL_HAVE_ZLIB
        const source &s = *src_;
        // A pass over the copy sees no compressed bytes, so only the first pass can set the
        // warning. rewind() clears it, so it has to be fetched before that.
        if (s.gzip && !s.from_spill) {
            // bgzip_without_end on the compressed file's first and last bytes.
            char ends[sizeof s.head + sizeof s.tail];
            std::memcpy(ends, s.head, s.head_size);
            std::memcpy(ends + s.head_size, s.tail, s.tail_size);
            const bool no_end = s.head_size == sizeof s.head && bgzip_without_end(ends, s.head_size + s.tail_size);
            if (no_end)
                warning_ = shown_ + ": warning: the bgzip data end without bgzip's end-of-file block: the file "
                                    "may be truncated (a killed bgzip, an interrupted copy): compare it with "
                                    "its source, or compress it again";
        }
#endif
    }
    held_ += got;
    return true;
}

bool part_reader::check(const char *p, size_t n, uint64_t lines_before, std::string *error) {
    auto at_line = [&](size_t at, const char *problem) {
        // lines_before is the number of lines in the parts already given. With 100 before and 2
        // line ends ahead of `at`, the line is 103.
        const uint64_t line = lines_before + 1 + static_cast<uint64_t>(std::count(p, p + at, '\n'));
        *error = shown_ + ":" + std::to_string(line) + ": " + problem;
        return false;
    };
    if (const void *nul = std::memchr(p, '\0', n))
        return at_line(static_cast<size_t>(static_cast<const char *>(nul) - p), NUL_MESSAGE);
    // A line end within MAX_LINE_BYTES of each line's start, a window at a time.
    size_t start = 0;
    while (start < n) {
        // The window holds a line of the greatest length and its line end. If it has any line end,
        // all lines that finish inside it are short enough, so the search can jump behind the last
        // one.
        const size_t to = std::min(n, start + MAX_LINE_BYTES + 1);
        const void *eol = memrchr(p + start, '\n', to - start);
        if (eol) {
            start = static_cast<size_t>(static_cast<const char *>(eol) - p) + 1;
            continue;
        }
        // A full window without a line end is a line too long. A shorter one is the last line of
        // the input, which may lack its line end.
        if (to == start + MAX_LINE_BYTES + 1) return at_line(start, "a line longer than 16 MiB (16777216 bytes)");
        break;
    }
    return true;
}

// The part lies in the reader's own buffer and is good until the following next(), which moves or
// overwrites it. Success with *size 0 means the end of the input.
bool part_reader::next(const char **data, size_t *size, uint64_t lines_before, std::string *error) {
    if (given_) {
        // What lies behind the given part is the start of a line whose end was not read yet; it
        // becomes the front of the next part.
        if (held_ > given_) std::memmove(buf_.data(), buf_.data() + given_, held_ - given_);
        held_ -= given_;
        given_ = 0;
    }
    size_t target = part_;
    size_t cut;
    for (;;) {
        // `target` is a least size, not a limit. One read can bring 1 MiB, so a part may be much
        // larger than part_.
        while (!end_ && held_ < target)
            if (!fill(error)) return false;
        if (end_) {
            // At the end everything goes out, with or without a last line end.
            cut = held_;
        } else {
            const void *eol = memrchr(buf_.data(), '\n', held_);
            cut = eol ? static_cast<size_t>(static_cast<const char *>(eol) - buf_.data()) + 1 : 0;
        }
        if (cut == 0 && !end_) {
            // More than MAX_LINE_BYTES are held without a line end, so check() is certain to fail
            // and supplies the message.
            if (held_ > MAX_LINE_BYTES) return check(buf_.data(), held_, lines_before, error);
            target = held_ + part_;
            continue;
        }
        // The first part has to show two lines of content unless the input ends sooner, so a long
        // run of comments makes it grow by part_ at a time.
        if (first_ && !end_ && !two_content_lines(buf_.data(), cut)) {
            target = held_ + part_;
            continue;
        }
        break;
    }
    // Checked before given_ is set, so a refused part is not handed out.
    if (!check(buf_.data(), cut, lines_before, error)) return false;
    given_ = cut;
    first_ = false;
    *data = buf_.data();
    *size = cut;
    return true;
}

// Starts a new pass from the first byte. The parts may be cut elsewhere than before, since the
// reads can fall differently, so callers must not count on equal parts.
bool part_reader::rewind(std::string *error) {
    source &s = *src_;
    held_ = given_ = 0;
    end_ = false;
    first_ = true;
    warning_.clear();
    if (s.spill >= 0) {
        s.from_spill = true;
        if (lseek(s.spill, 0, SEEK_SET) < 0) {
            *error = shown_ + ": cannot read its temporary copy: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The seek goes back to before the peeked bytes, so they are read again from the file; kept,
    // they would appear twice.
    s.peeked = s.peek_used = 0;
    if (lseek(s.fd, s.start, SEEK_SET) < 0) {
        *error = shown_ + ": cannot read it again: " + std::strerror(errno);
        return false;
    }
    return true;
}
