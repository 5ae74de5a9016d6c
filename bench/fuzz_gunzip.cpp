// libFuzzer target: gzip and bgzip input. The first byte chooses between
// the bytes as they are and a bgzip file built from them (blocks of a size
// the second byte sets, then a few bytes changed where the next bytes
// say), so that damaged block layouts are reached. Whatever the file,
// decompressing on one thread and on three must agree, and agree with a
// plain member-after-member inflate written here (zlib): the same bytes
// when both accept, refusal when a NUL byte or a damaged member appears.
// The inflater on its own thread, read as it grows, gives the same again.
// Built and run by bench/fuzz.sh (briefly in CI).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/decompress.h"
#include "input/inflate_pipe.h"
#include "input/line_guard.h"

namespace {

std::string le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

std::string bgzf_member(const std::string &data) {
    uLongf room = compressBound(static_cast<uLong>(data.size())) + 64;
    std::string deflated(room, '\0');
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&deflated[0]);
    z.avail_out = static_cast<uInt>(room);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    deflated.resize(z.total_out);
    deflateEnd(&z);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    return std::string("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00" "BC\x02\x00", 16) +
           le(static_cast<uint32_t>(18 + deflated.size() + 8 - 1), 2) + deflated + le(crc, 4) +
           le(static_cast<uint32_t>(data.size()), 4);
}

// Member after member with zlib; zeros after the last member end the data.
bool reference(const std::string &file, std::string *out) {
    out->clear();
    size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at < 2 || static_cast<unsigned char>(file[at]) != 0x1f ||
            static_cast<unsigned char>(file[at + 1]) != 0x8b) {
            if (at == 0) return false;
            for (size_t i = at; i < file.size(); i++)
                if (file[i] != 0) return false;
            return true;
        }
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) std::abort();
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.data() + at));
        z.avail_in = static_cast<uInt>(file.size() - at);
        char buf[4096];
        int r;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            r = inflate(&z, Z_NO_FLUSH);
            out->append(buf, sizeof buf - z.avail_out);
        } while (r == Z_OK);
        at += z.total_in;
        inflateEnd(&z);
        if (r != Z_STREAM_END) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 10) return 0;
    std::string file;
    if (data[0] & 1) {
        const size_t block = 1 + size_t{data[1]} * 64;
        const std::string text(reinterpret_cast<const char *>(data + 10), size - 10);
        for (size_t at = 0; at < text.size(); at += block) file += bgzf_member(text.substr(at, block));
        file += bgzf_member("");
        for (int e = 0; e < 4 && data[2 + 2 * e]; e++) {
            const size_t at = (size_t{data[2 + 2 * e]} * 257 + data[3 + 2 * e]) % file.size();
            file[at] = static_cast<char>(file[at] ^ data[3 + 2 * e] ^ 0x5a);
        }
    } else {
        file.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    }
    if (!is_gzip(file.data(), file.size())) return 0;
    unwritten_array<char> one, three;
    std::string error_one, error_three;
    line_guard guard_one, guard_three;
    const bool ok_one = gunzip(file.data(), file.size(), &one, &error_one, 1, &guard_one);
    const bool ok_three = gunzip(file.data(), file.size(), &three, &error_three, 3, &guard_three);
    if (ok_one != ok_three || error_one != error_three || (ok_one && one != three)) std::abort();
    std::string want;
    const bool ok_want = reference(file, &want) && !std::memchr(want.data(), '\0', want.size());
    if (ok_one != ok_want) std::abort();
    if (ok_one && std::string(one.begin(), one.end()) != want) std::abort();
    if (!ok_one && error_one.empty()) std::abort();
    // Read as it grows: every byte shown stays as it was shown.
    unwritten_array<char> compressed(file.begin(), file.end()), piped;
    inflate_pipe pipe(&compressed, 3, line_guard());
    std::string seen, error_piped;
    for (text_source::view v = pipe.wait_beyond(0);; v = pipe.wait_beyond(v.size)) {
        if (v.replaced) seen.clear();
        if (v.size < seen.size() || (!seen.empty() && std::memcmp(v.data, seen.data(), seen.size()) != 0))
            std::abort();
        if (v.size > seen.size()) seen.append(v.data + seen.size(), v.size - seen.size());
        if (v.whole) break;
    }
    const bool ok_piped = pipe.finish(&piped, &error_piped);
    if (ok_piped != ok_one || error_piped != error_one) std::abort();
    if (ok_piped && (piped != one || seen != std::string(one.begin(), one.end()))) std::abort();
    return 0;
}
