#include "input/decompress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "input/line_guard.h"
#include "util/parallel.h"

#ifdef QUORVEL_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef QUORVEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef QUORVEL_HAVE_ISAL
#include <isa-l/igzip_lib.h>

#include <memory>
#endif

bool is_gzip(const char *data, size_t size) {
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

bool bgzip_without_end(const char *data, size_t size) {
    // The end-of-file block of the BGZF format: an empty member with the
    // "BC" subfield stating its size (28 bytes less one).
    static const unsigned char kEnd[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                           2,    0,    0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    // A bgzip member: gzip, deflate, FEXTRA, and "BC" as its first subfield.
    const bool bgzip = size >= 18 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 && (p[3] & 4) &&
                       p[12] == 'B' && p[13] == 'C';
    return bgzip && (size < sizeof kEnd || std::memcmp(p + size - sizeof kEnd, kEnd, sizeof kEnd) != 0);
}

#ifndef QUORVEL_HAVE_ZLIB

bool gzip_supported() { return false; }

bool gunzip(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
            int threads, line_guard *guard) {
    return gunzip(data, size, out, error, threads, guard, nullptr);
}

bool gunzip(const char *, size_t, unwritten_array<char> *, std::string *error, int, line_guard *,
            gunzip_sink *) {
    *error = "gzip input needs a build with zlib (Debian's zlib1g-dev); decompress it first, "
             "for example with zcat";
    return false;
}

#else

using quorvel::detail::parallel_for;

std::string zlib_fault_text(const char *message, size_t member) {
    const char *why = message ? message : "";
    const std::string where = member ? " in member " + std::to_string(member + 1) : "";
    if (std::strcmp(why, "incorrect data check") == 0) return "gzip checksum mismatch" + where + ": the data are damaged";
    if (std::strcmp(why, "incorrect length check") == 0) return "gzip length mismatch" + where + ": the data are damaged";
    if (std::strstr(why, "header") || std::strstr(why, "method") || std::strstr(why, "flags"))
        return member ? "a damaged gzip header" + where : "not a valid gzip file (" + std::string(why) + ")";
    return "damaged compressed data" + where + " (" + why + ")";
}

namespace {

bool all_zeros(const char *p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0) return false;
    return true;
}

// The most inflated at one call: what a reader on another thread is shown
// at a time.
constexpr size_t kStep = size_t{4} << 20;

// Grows *out by at least `room` bytes past `used`, geometrically, within
// the room reserved where that is enough; through *sink where one reads.
void make_room(unwritten_array<char> *out, size_t used, size_t room, gunzip_sink *sink) {
    if (out->size() - used >= room) return;
    size_t n = std::max(used + room, out->size() + out->size() / 2);
    if (used + room <= out->capacity()) n = std::min(n, out->capacity());
    if (sink)
        sink->resize(out, n);
    else
        out->resize(n);
}

// Tells *sink of what is checked.
void tell(gunzip_sink *sink, const unwritten_array<char> &out, size_t used) {
    if (sink) sink->ready(out.data(), used);
}

// The members one after another, as one stream.
bool gunzip_stream(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
                   line_guard *guard, gunzip_sink *sink) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    struct end_stream {
        z_stream *z;
        ~end_stream() { inflateEnd(z); }
    } ender{&z};
    out->clear();
    size_t at = 0, used = 0, member = 0;
    // Room a chunk at a time (a small file's few KiB first), growing by half.
    const size_t kChunk = std::min(size_t{1} << 20, 4 * size + 4096);
    for (;;) {
        if (z.avail_in == 0 && at < size) {
            const size_t piece = std::min<size_t>(size - at, size_t{1} << 30);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + at));
            z.avail_in = static_cast<uInt>(piece);
            at += piece;
        }
        make_room(out, used, kChunk, sink);
        const size_t room = std::min<size_t>(out->size() - used, kStep);
        z.next_out = reinterpret_cast<Bytef *>(out->data() + used);
        z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&z, Z_NO_FLUSH);
        used += room - z.avail_out;
        if (!guard->check(out->data(), used, error)) return false;
        tell(sink, *out, used);
        const size_t consumed = at - z.avail_in;  // input bytes read so far
        if (r == Z_STREAM_END) {
            member++;
            if (consumed == size) break;
            // Padding after the last member (some tools add zeros) ends the data.
            if (!is_gzip(data + consumed, size - consumed)) {
                if (!all_zeros(data + consumed, size - consumed)) {
                    *error = "data after the end of the gzip stream (at byte " +
                             std::to_string(consumed) + ")";
                    return false;
                }
                break;
            }
            inflateReset(&z);
            continue;
        }
        if (r == Z_MEM_ERROR) throw std::bad_alloc();
        if (r == Z_DATA_ERROR || r == Z_STREAM_ERROR || r == Z_NEED_DICT) {
            *error = zlib_fault_text(z.msg, member);
            return false;
        }
        // Z_OK or Z_BUF_ERROR: more room, or more input, or none is left.
        if (z.avail_out == 0) continue;
        if (z.avail_in == 0 && at == size) {
            *error = "truncated gzip data: the file ends inside member " + std::to_string(member + 1);
            return false;
        }
    }
    out->resize(used);
    return true;
}

#ifdef QUORVEL_HAVE_ISAL
// The members one after another with ISA-L's inflater, about three times
// as fast as zlib's: false with *failed where it finds anything wrong, for
// zlib to go over the file again and name the fault in its words.
bool gunzip_stream_fast(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
                        line_guard *guard, gunzip_sink *sink, bool *failed) {
    *failed = false;
    // ISA-L takes headers that zlib refuses (reserved flag bits) and does
    // not check a header's own CRC: members with such flags go to zlib.
    auto plain_header = [&](size_t at) {
        return size - at < 4 || (static_cast<unsigned char>(data[at + 3]) & 0xe2) == 0;
    };
    if (!plain_header(0)) {
        *failed = true;
        return false;
    }
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    out->clear();
    size_t at = 0, used = 0;
    const size_t kChunk = std::min(size_t{1} << 20, 4 * size + 4096);
    for (;;) {
        if (state->avail_in == 0 && at < size) {
            const size_t piece = std::min<size_t>(size - at, size_t{1} << 30);
            state->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(data + at));
            state->avail_in = static_cast<uint32_t>(piece);
            at += piece;
        }
        make_room(out, used, kChunk, sink);
        const size_t room = std::min<size_t>(out->size() - used, kStep);
        state->next_out = reinterpret_cast<uint8_t *>(out->data() + used);
        state->avail_out = static_cast<uint32_t>(room);
        const int r = isal_inflate(state.get());
        used += room - state->avail_out;
        if (!guard->check(out->data(), used, error)) return false;
        tell(sink, *out, used);
        if (r < 0) {
            *failed = true;
            return false;
        }
        const size_t consumed = at - state->avail_in;
        if (state->block_state == ISAL_BLOCK_FINISH) {
            if (consumed == size) break;
            if (!is_gzip(data + consumed, size - consumed)) {
                if (!all_zeros(data + consumed, size - consumed)) {
                    *failed = true;
                    return false;
                }
                break;
            }
            if (!plain_header(consumed)) {
                *failed = true;
                return false;
            }
            // The next member: the rest of the input from where this one ended.
            const uint32_t left = state->avail_in;
            uint8_t *next = state->next_in;
            isal_inflate_reset(state.get());
            state->crc_flag = ISAL_GZIP;
            state->next_in = next;
            state->avail_in = left;
            continue;
        }
        if (state->avail_out == 0) continue;
        if (state->avail_in == 0 && at == size) {  // the file ends inside a member
            *failed = true;
            return false;
        }
    }
    out->resize(used);
    return true;
}
#endif

#ifdef QUORVEL_HAVE_LIBDEFLATE

uint32_t le32(const unsigned char *p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A bgzip member: its header carries an extra subfield "BC" with the
// member's size less one. Returns 0 for any other member.
size_t bgzf_member_size(const unsigned char *p, size_t left) {
    if (left < 18 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || !(p[3] & 4)) return 0;
    const size_t xlen = p[10] | (size_t{p[11]} << 8);
    if (12 + xlen > left) return 0;
    for (size_t at = 12; at + 4 <= 12 + xlen;) {
        const size_t slen = p[at + 2] | (size_t{p[at + 3]} << 8);
        if (p[at] == 'B' && p[at + 1] == 'C' && slen == 2 && at + 6 <= 12 + xlen)
            return (p[at + 4] | (size_t{p[at + 5]} << 8)) + 1;
        at += 4 + slen;
    }
    return 0;
}

struct member {
    size_t in, in_size, out_size;
};

// bgzip's blocks hold at most 64 KiB each.
constexpr size_t kMaxBlock = size_t{1} << 16;

// bgzip's members, when every member is one: their places in the input and
// the sizes their trailers state (believed only up to a block's 64 KiB).
bool bgzf_members(const unsigned char *p, size_t size, std::vector<member> *members) {
    size_t at = 0;
    while (at < size) {
        const size_t m = bgzf_member_size(p + at, size - at);
        if (m < 26 || m > size - at) return false;
        const size_t stated = le32(p + at + m - 4);
        if (stated > kMaxBlock) return false;
        members->push_back(member{at, m, stated});
        at += m;
    }
    return !members->empty();
}

// The blocks in parallel, a batch at a time, each block checked to use
// exactly its stated input and to give exactly its stated output (its
// checksum and length are libdeflate's to check): then the result is the
// stream's. Returns false where the stream must decide (*out is then
// meaningless); *refused tells the guard refused a line (*error says which).
bool gunzip_blocks(const unsigned char *p, const std::vector<member> &members,
                   unwritten_array<char> *out, std::string *error, int threads, line_guard *guard,
                   gunzip_sink *sink, bool *refused) {
    out->clear();
    size_t used = 0;
    const size_t kBatch = 256;  // blocks: at most 16 MiB held past the guard
    for (size_t first = 0; first < members.size(); first += kBatch) {
        const size_t last = std::min(members.size(), first + kBatch);
        std::vector<size_t> place(last - first + 1, used);
        for (size_t i = first; i < last; i++) place[i - first + 1] = place[i - first] + members[i].out_size;
        make_room(out, used, place.back() - used, sink);
        std::vector<char> ok(last - first, 0);
        parallel_for(last - first, threads, [&](size_t b, size_t e) {
            libdeflate_decompressor *d = libdeflate_alloc_decompressor();
            for (size_t k = b; d && k < e; k++) {
                const member &m = members[first + k];
                size_t in_used = 0, got = 0;
                ok[k] = libdeflate_gzip_decompress_ex(d, p + m.in, m.in_size, out->data() + place[k],
                                                      m.out_size, &in_used, &got) == LIBDEFLATE_SUCCESS &&
                        in_used == m.in_size && got == m.out_size;
            }
            if (d) libdeflate_free_decompressor(d);
        });
        if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
        used = place.back();
        if (!guard->check(out->data(), used, error)) {
            *refused = true;
            return false;
        }
        tell(sink, *out, used);
    }
    out->resize(used);
    return true;
}

#endif

}  // namespace

bool gzip_supported() { return true; }

namespace {

// A size stated for the output of `size` bytes of gzip, taken as the room
// to reserve where it is believable for a table (at most 64 times the
// file: more is a bomb of zeros, refused as it grows, in bounded memory).
bool believable(size_t stated, size_t size) { return stated / 64 <= size; }

// The size a gzip file states for its last member (modulo 4 GiB).
size_t stated_size(const char *data, size_t size) {
    if (size < 18) return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data + size - 4);
    const size_t stated = p[0] | (size_t{p[1]} << 8) | (size_t{p[2]} << 16) | (size_t{p[3]} << 24);
    return believable(stated, size) ? stated : 0;
}

// Where a fallback writes the output again: into *out unless a reader
// took some of it already, else into a fresh array handed over at the end.
struct again {
    unwritten_array<char> *out;
    gunzip_sink *sink;
    unwritten_array<char> fresh;
    again(unwritten_array<char> *o, gunzip_sink *s) : out(o), sink(s) {
        if (s && s->told()) {
            out = &fresh;
            sink = nullptr;
        }
    }
    bool done(bool ok, gunzip_sink *reader) {
        if (ok && out == &fresh) reader->replace(&fresh);
        return ok;
    }
};

}  // namespace

bool gunzip(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
            int threads, line_guard *guard) {
    return gunzip(data, size, out, error, threads, guard, nullptr);
}

bool gunzip(const char *data, size_t size, unwritten_array<char> *out, std::string *error,
            int threads, line_guard *guard, gunzip_sink *sink) {
    out->clear();
#ifdef QUORVEL_HAVE_LIBDEFLATE
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    std::vector<member> members;
    if (bgzf_members(p, size, &members)) {
        size_t total = 0;
        for (const member &m : members) total += m.out_size;
        if (believable(total, size)) out->reserve(total);
        line_guard blocks_guard = *guard;
        bool refused = false;
        if (gunzip_blocks(p, members, out, error, threads, &blocks_guard, sink, &refused)) {
            *guard = blocks_guard;
            return true;
        }
        if (refused) return false;
    }
#else
    (void)threads;
#endif
    // Room for what the file states, and a chunk past it.
    if (out->capacity() == 0) out->reserve(stated_size(data, size) + (size_t{1} << 20));
#ifdef QUORVEL_HAVE_ISAL
    {
        again fast(out, sink);
        line_guard fast_guard = *guard;
        bool failed = false;
        if (gunzip_stream_fast(data, size, fast.out, error, &fast_guard, fast.sink, &failed)) {
            *guard = fast_guard;
            return fast.done(true, sink);
        }
        if (!failed) return false;  // a line the guard refused
    }
#endif
    again slow(out, sink);
    return slow.done(gunzip_stream(data, size, slow.out, error, guard, slow.sink), sink);
}

#endif
