// -o FILE.gz writes BGZF, the blocked gzip of the SAM/BAM format: each
// block a gzip member with a "BC" extra field whose BSIZE is the block's
// length less 1, at most 64 KiB of text a block, and the 28-byte empty
// block at the end. The blocks are walked by their BSIZE alone and
// checked against the format's own bytes and the plain table.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "run_process.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned byte_at(const std::string &s, size_t i) { return static_cast<unsigned char>(s[i]); }
uint32_t le16(const std::string &s, size_t i) { return byte_at(s, i) | byte_at(s, i + 1) << 8; }
uint32_t le32(const std::string &s, size_t i) { return le16(s, i) | le16(s, i + 2) << 16; }

TEST(BgzfLayout, BlocksWalkByTheirSizesToTheEndBlock) {
    char tmpl[] = "/tmp/quorvel-bgzf-layout-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::string rows;
    for (int i = 0; i < 20000; i++)
        rows += "g" + std::to_string(i) + "\t" + std::to_string(i % 41) + "\t" + std::to_string(i % 37) + "\n";
    std::ofstream(dir + "/in.tsv") << rows;
    ASSERT_EQ(run_process(QUORVEL_TABLE_BINARY, {"-o", dir + "/plain.tsv", dir + "/in.tsv"}).status, 0);
    ASSERT_EQ(run_process(QUORVEL_TABLE_BINARY, {"-o", dir + "/t.tsv.gz", dir + "/in.tsv"}).status, 0);
    const std::string plain = read_file(dir + "/plain.tsv"), packed = read_file(dir + "/t.tsv.gz");
    ASSERT_GT(plain.size(), 3u * 65536);  // several blocks

    static const unsigned char kEnd[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                           2, 0, 0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    size_t at = 0, blocks = 0;
    bool ended = false;
    uint64_t text = 0;
    while (at + 28 <= packed.size()) {
        SCOPED_TRACE("block at byte " + std::to_string(at));
        ASSERT_EQ(byte_at(packed, at), 0x1fu);
        ASSERT_EQ(byte_at(packed, at + 1), 0x8bu);
        ASSERT_EQ(byte_at(packed, at + 2), 8u);    // deflate
        ASSERT_EQ(byte_at(packed, at + 3), 4u);    // FEXTRA only
        ASSERT_EQ(le16(packed, at + 10), 6u);      // XLEN
        ASSERT_EQ(packed.substr(at + 12, 2), "BC");
        ASSERT_EQ(le16(packed, at + 14), 2u);      // SLEN
        const size_t size = le16(packed, at + 16) + 1;
        ASSERT_LE(at + size, packed.size());
        const uint32_t isize = le32(packed, at + size - 4);
        EXPECT_LE(isize, 65536u);
        if (isize == 0) {  // the end block, last
            EXPECT_EQ(packed.substr(at), std::string(reinterpret_cast<const char *>(kEnd), sizeof kEnd));
            at += size;
            ended = true;
            break;
        }
        text += isize;
        at += size;
        blocks++;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, packed.size());
    EXPECT_GE(blocks, 4u);
    EXPECT_EQ(text, plain.size());
    const process_result z = run_process("/bin/sh", {"-c", "gzip -dc " + dir + "/t.tsv.gz"});
    EXPECT_EQ(z.status, 0);
    EXPECT_TRUE(z.out == plain);
    run_process("/bin/rm", {"-rf", dir});
}

}  // namespace
