// gzip and bgzip input: what the decompressor gives against the plain
// bytes the test compressed itself (zlib's deflate), its messages for each
// kind of damage, and its memory on files whose stated sizes lie or that
// expand without bound; the line guard's bounds, byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/decompress.h"
#include "input/line_guard.h"

namespace {

std::string deflate_raw(const std::string &data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

std::string trailer(const std::string &data) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    return le(crc, 4) + le(static_cast<uint32_t>(data.size()), 4);
}

// A plain gzip member (RFC 1952, no optional fields).
std::string gzip_member(const std::string &data) {
    return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + deflate_raw(data) + trailer(data);
}

// A bgzip member: the extra field "BC" holds the member's size less one.
std::string bgzf_member(const std::string &data) {
    const std::string deflated = deflate_raw(data);
    const uint32_t bsize = static_cast<uint32_t>(18 + deflated.size() + 8 - 1);
    return std::string("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00" "BC\x02\x00", 16) +
           le(bsize, 2) + deflated + trailer(data);
}

std::string bgzf(const std::string &data, size_t block) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += block) out += bgzf_member(data.substr(at, block));
    return out + bgzf_member("");
}

// Table text of n rows, in blocks that end inside lines.
std::string rows(int n) {
    std::string s = "id\tlib1\tlib2\n";
    for (long long i = 0; i < n; i++)
        s += "g" + std::to_string(i) + "\t" + std::to_string(i * 7919 % 2003) + "\t" +
             std::to_string(i * 104729 % 1999) + "\n";
    return s;
}

struct result {
    bool ok;
    std::string text, error;
};

result unzip(const std::string &file, int threads = 4) {
    unwritten_array<char> out;
    std::string error;
    line_guard guard;
    const bool ok = gunzip(file.data(), file.size(), &out, &error, threads, &guard);
    return result{ok, std::string(out.begin(), out.end()), error};
}

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class Gunzip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gzip_supported()) GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    }
};

// Members of every kind read as the bytes compressed, on one thread or many.
TEST_F(Gunzip, GivesTheCompressedBytes) {
    const std::string plain = rows(30000);
    const std::string half = plain.substr(0, 200000), rest = plain.substr(200000);
    const std::vector<std::string> files = {
        gzip_member(plain),
        gzip_member(half) + gzip_member(rest),
        gzip_member(plain) + std::string(100, '\0'),  // zero padding after the last member
        bgzf(plain, 65280),
        bgzf(plain, 1000),
        bgzf(half, 65280) + gzip_member(rest),
    };
    for (size_t i = 0; i < files.size(); i++)
        for (int threads : {1, 4}) {
            const result r = unzip(files[i], threads);
            EXPECT_TRUE(r.ok) << "file " << i << ": " << r.error;
            EXPECT_TRUE(r.text == plain) << "file " << i << ", threads " << threads;
        }
}

// One block's size field made to span the next block as well: gzip -t and
// zcat accept the file (the bytes are all there, member after member), so
// the output must be every row, not the first block's alone.
TEST_F(Gunzip, BlockSizeSpanningTheNextBlock) {
    const std::string plain = rows(30000);
    std::vector<std::string> blocks;
    for (size_t at = 0; at < plain.size(); at += 65280) blocks.push_back(bgzf_member(plain.substr(at, 65280)));
    ASSERT_GE(blocks.size(), 4u);
    const size_t span = blocks[1].size() + blocks[2].size() - 1;
    ASSERT_LT(span, 65536u);
    blocks[1].replace(16, 2, le(static_cast<uint32_t>(span), 2));
    std::string file;
    for (const std::string &b : blocks) file += b;
    file += bgzf_member("");
    for (int threads : {1, 4}) {
        const result r = unzip(file, threads);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.text.size(), plain.size());
        EXPECT_TRUE(r.text == plain);
    }
}

// A block spanning two members of different sizes, each valid gzip.
TEST_F(Gunzip, BlockSpanningTwoMembers) {
    const std::string a = "g1\t1\t2\n", b = "g2\t3\t4\ng3\t5\t6\n";
    std::string first = bgzf_member(a);
    const std::string second = gzip_member(b);
    first.replace(16, 2, le(static_cast<uint32_t>(first.size() + second.size() - 1), 2));
    const result r = unzip(first + second + bgzf_member(""));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, a + b);
}

// Trailers stating 4 GiB for a few bytes: refused without taking that
// memory (a file of 56 bytes once took 8 GB).
TEST_F(Gunzip, LyingSizesTakeNoMemory) {
    const long before = peak_kib();
    std::string block = bgzf_member("g\t1\t2\n");
    block.replace(block.size() - 4, 4, le(0xffffffffu, 4));
    const result r = unzip(block + block);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "gzip length mismatch: the data are damaged");
    EXPECT_LT(peak_kib() - before, 64 * 1024);
}

// 256 MiB of zeros in 256 KiB, as one member and as bgzip blocks: refused
// at the first line, having held a bounded part of it.
TEST_F(Gunzip, BombOfZerosStopsAtTheFirstLine) {
    const long before = peak_kib();
    const std::string zeros(size_t{1} << 16, '\0');
    std::string one;
    {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
        std::string buf(1 << 16, '\0');
        for (int i = 0; i <= 4096; i++) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
            z.avail_in = i < 4096 ? static_cast<uInt>(zeros.size()) : 0;
            do {
                z.next_out = reinterpret_cast<Bytef *>(&buf[0]);
                z.avail_out = static_cast<uInt>(buf.size());
                deflate(&z, i < 4096 ? Z_NO_FLUSH : Z_FINISH);
                one.append(buf, 0, buf.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    const std::string block = bgzf_member(zeros);
    std::string blocks;
    for (int i = 0; i < 4096; i++) blocks += block;
    ASSERT_LT(one.size() + blocks.size(), size_t{1} << 20);
    for (const std::string *file : {&one, &blocks}) {
        const result r = unzip(*file);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "1: a NUL byte in the line");
    }
    EXPECT_LT(peak_kib() - before, 64 * 1024);
}

// Each kind of damage has its own message.
TEST_F(Gunzip, NamesTheDamage) {
    const std::string plain = rows(2000);
    const std::string good = gzip_member(plain);
    auto changed = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    struct damage {
        const char *name;
        std::string file, error;
    };
    const std::vector<damage> cases = {
        {"cut short", good.substr(0, good.size() - 9),
         "truncated gzip data: the file ends inside member 1"},
        {"cut inside the second member", good + good.substr(0, 30),
         "truncated gzip data: the file ends inside member 2"},
        {"checksum", changed(good.size() - 8, static_cast<char>(good[good.size() - 8] ^ 1)),
         "gzip checksum mismatch: the data are damaged"},
        {"length", changed(good.size() - 4, static_cast<char>(good[good.size() - 4] ^ 1)),
         "gzip length mismatch: the data are damaged"},
        {"method", changed(2, 7), "not a valid gzip file (unknown compression method)"},
        {"second member's header", good + changed(2, 7), "a damaged gzip header in member 2"},
        // (reserved flag bits: zlib refuses them, ISA-L's inflater would not)
        {"reserved flags", changed(3, '\xe0'), "not a valid gzip file (unknown header flags set)"},
        {"second member's reserved flags", good + changed(3, '\x80'), "a damaged gzip header in member 2"},
        {"garbage after the end", good + "xyz", "data after the end of the gzip stream (at byte " +
                                                    std::to_string(good.size()) + ")"},
        {"stored block with a bad length", good.substr(0, 10) + std::string("\x01\x05\x00\x00\x00", 5),
         "damaged compressed data (invalid stored block lengths)"},
    };
    for (const damage &c : cases) {
        const result r = unzip(c.file);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

// The longest line is 16 MiB, whether the bytes come at once or in pieces.
TEST(LineGuard, BoundsTheLine) {
    const size_t most = MAX_LINE_BYTES;
    struct bound_case {
        std::string text, what;  // what: empty when accepted
    };
    const std::vector<bound_case> cases = {
        {std::string(most, 'x'), ""},
        {std::string(most, 'x') + "\n" + std::string(most, 'y'), ""},
        {std::string(most + 1, 'x'), "1: a line longer than 16 MiB (16777216 bytes)"},
        {"a\n\nb" + std::string(most, 'x') + "\n", "3: a line longer than 16 MiB (16777216 bytes)"},
        {"a\nb\tc\n" + std::string(3, '\0'), "3: a NUL byte in the line"},
    };
    for (const bound_case &c : cases)
        for (size_t piece : {c.text.size(), size_t{1000}, size_t{1} << 20}) {
            line_guard guard;
            std::string what;
            bool ok = true;
            for (size_t at = 0; ok && at < c.text.size();) {
                at = std::min(c.text.size(), at + piece);
                ok = guard.check(c.text.data(), at, &what);
            }
            EXPECT_EQ(ok, c.what.empty()) << c.what << " in pieces of " << piece;
            EXPECT_EQ(what, c.what) << "in pieces of " << piece;
        }
}

}  // namespace
