#include "input/decompress.h"

#include <cstdint>
#include <cstring>

#include "util/parallel.h"

#ifdef QUORVEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

bool is_gzip(const char *data, size_t size) {
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

#ifndef QUORVEL_HAVE_LIBDEFLATE

bool gzip_supported() { return false; }

bool gunzip(const char *, size_t, std::vector<char> *, std::string *error, int) {
    *error = "gzip input needs a build with libdeflate (Debian's libdeflate-dev); decompress it "
             "first, for example with zcat";
    return false;
}

#else

using quorvel::detail::parallel_for;

namespace {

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
    size_t in, in_size, out;
};

// bgzip's members, when every member is one: their places in the input and
// the output (the size of each member's output is in its last four bytes).
bool bgzf_members(const unsigned char *p, size_t size, std::vector<member> *members,
                  size_t *total) {
    size_t at = 0, out = 0;
    while (at < size) {
        const size_t m = bgzf_member_size(p + at, size - at);
        if (m < 26 || m > size - at) return false;
        members->push_back(member{at, m, out});
        out += le32(p + at + m - 4);
        at += m;
    }
    *total = out;
    return !members->empty();
}

}  // namespace

bool gzip_supported() { return true; }

bool gunzip(const char *data, size_t size, std::vector<char> *out, std::string *error,
            int threads) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    std::vector<member> members;
    size_t total = 0;
    if (bgzf_members(p, size, &members, &total)) {
        out->resize(total);
        std::vector<char> ok(members.size(), 0);
        parallel_for(members.size(), threads, [&](size_t b, size_t e) {
            libdeflate_decompressor *d = libdeflate_alloc_decompressor();
            for (size_t i = b; d && i < e; i++) {
                const member &m = members[i];
                const size_t want = (i + 1 < members.size() ? members[i + 1].out : total) - m.out;
                size_t got = 0;
                ok[i] = libdeflate_gzip_decompress(d, p + m.in, m.in_size, out->data() + m.out,
                                                   want, &got) == LIBDEFLATE_SUCCESS &&
                        got == want;
            }
            if (d) libdeflate_free_decompressor(d);
        });
        for (char v : ok)
            if (!v) {
                *error = "a damaged gzip block";
                return false;
            }
        return true;
    }
    // Any other gzip file: its members one after another. A member's size is
    // known only once it is decompressed, so the room grows until it fits.
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    if (!d) {
        *error = "out of memory";
        return false;
    }
    out->clear();
    size_t at = 0, room = size < 4 ? 1024 : std::max<size_t>(4 * size, le32(p + size - 4));
    bool ok = true;
    while (ok && at < size) {
        const size_t used = out->size();
        if (out->size() < used + room) out->resize(used + room);
        size_t in_used = 0, out_used = 0;
        const libdeflate_result r = libdeflate_gzip_decompress_ex(
            d, p + at, size - at, out->data() + used, room, &in_used, &out_used);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
            out->resize(used);
            room *= 2;
            continue;
        }
        if (r != LIBDEFLATE_SUCCESS) {
            *error = at == 0 ? "not a valid gzip file" : "damaged or truncated gzip data";
            ok = false;
            break;
        }
        out->resize(used + out_used);
        at += in_used;
        // Padding after the last member (some tools add zeros) ends the data.
        if (at < size && !is_gzip(data + at, size - at)) {
            bool zeros = true;
            for (size_t i = at; i < size && zeros; i++) zeros = data[i] == 0;
            if (!zeros) {
                *error = "data after the end of the gzip stream";
                ok = false;
            }
            break;
        }
    }
    libdeflate_free_decompressor(d);
    return ok;
}

#endif
