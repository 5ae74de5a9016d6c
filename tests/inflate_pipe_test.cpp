// Reading a table while its gzip input is still being inflated: the
// reader over a text that grows by odd amounts gives the items and the
// message the whole text gives; the inflater on its own thread gives the
// bytes and names each fault as gunzip() does on the caller's thread, the
// reader reading as it goes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/decompress.h"
#include "input/input_bytes.h"
#include "input/table_reader.h"
#include "run_process.h"

namespace {

std::string describe(const table &t) {
    std::string s;
    for (size_t i = 0; i < t.size(); i++) {
        size_t len;
        const char *id = t.id(i, &len);
        s += std::string(id, len) + " " + std::to_string(t.x[i]) + " " + std::to_string(t.y[i]) +
             " @" + std::to_string(t.line[i]) + "/" + std::to_string(t.file[i]);
        if (!t.kept_names.empty()) {
            const char *kept = t.kept(i, &len);
            s += " [" + std::string(kept, len) + "]";
        }
        s += "\n";
    }
    return s;
}

// What reading gave: the items, the notes on the first line, the message.
struct reading {
    bool ok;
    std::string items, first, error;
    uint64_t summary;
    bool operator==(const reading &r) const {
        return ok == r.ok && items == r.items && first == r.first && error == r.error && summary == r.summary;
    }
};

reading read_all(text_source &text, const read_options &o, int threads = 4) {
    table t;
    std::string error;
    const bool ok = read_table("f", text, t, &error, threads, o);
    const file_notes n = t.notes.empty() ? file_notes() : t.notes.back();
    return reading{ok, describe(t), std::to_string(n.first_line) + (n.first_is_header ? " header " : " item ") +
                                        n.first_text,
                   error, n.summary_lines};
}

// A text shown a few bytes past what the reader waits for, at odd places
// (inside lines, inside CRLF), whole only at its end.
class trickle final : public text_source {
public:
    explicit trickle(const std::string &text) : text_(text) {}
    view wait_beyond(size_t have) override {
        seed_ = seed_ * 6364136223846793005u + 1442695040888963407u;
        shown_ = std::min(text_.size(), std::max(shown_, have + 1 + (seed_ >> 60)));
        waits++;
        view v;
        v.data = text_.data();
        v.size = shown_;
        v.whole = shown_ == text_.size();
        return v;
    }
    int waits = 0;

private:
    const std::string &text_;
    size_t shown_ = 0;
    uint64_t seed_ = 1;
};

// featureCounts' shape, long enough for several rounds of reading.
std::string counts_table(size_t rows, const char *line_end) {
    std::string s = "# Program:featureCounts v2.0.3\nGeneid\tChr\tStart\tEnd\tStrand\tLength\ta\tb";
    s += line_end;
    for (size_t i = 0; i < rows; i++)
        s += "G" + std::to_string(i) + "\tchr1\t" + std::to_string(i * 37 % 100000) + "\t1\t+\t1500\t" +
             std::to_string(i * 7919 % 2003) + "\t" + std::to_string(i * 104729 % 1999) + line_end;
    return s;
}

TEST(GrowingText, ReadsAsTheWholeText) {
    read_options chosen;
    chosen.count_columns[0] = "a";
    chosen.count_columns[1] = "b";
    const std::string big = counts_table(600000, "\n");
    ASSERT_GT(big.size(), size_t{16} << 20);  // three rounds and more
    std::string late_bad = big;
    late_bad.insert(late_bad.size() - 1000, "G\tchr1\t1\t1\t+\t1500\t7\tx\n");
    std::string two_bad = big;  // the earlier bad line is named
    two_bad.insert(two_bad.size() - 1000, "G\tchr1\t1\t1\t+\t1500\t7\tx\n");
    two_bad.insert(size_t{9} << 20, "\nG\tchr1\t1\t1\t+\t1500\t-1\t2\n");
    struct text_case {
        const char *name;
        std::string text;
        read_options o;
    };
    const std::vector<text_case> cases = {
        {"featureCounts", big, chosen},
        {"CRLF and a byte-order mark", "\xef\xbb\xbf" + counts_table(200000, "\r\n"), chosen},
        {"a bad line late", late_bad, chosen},
        {"two bad lines", two_bad, chosen},
        {"no header, # lines that read as items",
         "# note\n#N/A\t1\t2\n\n#x\t3\t4\n" + std::string("g1\t5\t6\n__no_feature\t9\t9\ng2\t7\t8"),
         read_options()},
        {"summary lines first", "__no_feature\t1\t1\n__ambiguous\t2\t2\n__too_low_aQual\t0\t0\n"
                                "__not_aligned\t0\t0\n__alignment_not_unique\t3\t3\ng\t1\t2\n",
         read_options()},
        {"comments only", "# a\n# b\n", read_options()},
        {"header only", "id\ta\tb\n", read_options()},
        {"a header without its line end", "id\ta\tb", read_options()},
        {"a bad first line", "\r# lone CR\n", read_options()},
        {"empty", "", read_options()},
    };
    for (const text_case &c : cases) {
        whole_text whole(c.text.data(), c.text.size());
        const reading expected = read_all(whole, c.o);
        for (int threads : {1, 4}) {
            trickle growing(c.text);
            EXPECT_TRUE(read_all(growing, c.o, threads) == expected) << c.name << ", threads " << threads;
            if (c.text.size() > (size_t{1} << 20)) {
                EXPECT_GT(growing.waits, 3) << c.name;
            }
        }
    }
    // The cases' messages are the reader's own, not one for all.
    whole_text late(late_bad.data(), late_bad.size()), two(two_bad.data(), two_bad.size());
    EXPECT_NE(read_all(late, chosen).error, read_all(two, chosen).error);
    EXPECT_FALSE(read_all(two, chosen).ok);
}

// A text written again from its start (a fallback inflater's) is read
// again, whole; one cut short is no table.
TEST(GrowingText, ReplacedOrBroken) {
    const std::string first = counts_table(300000, "\n"), second = counts_table(1000, "\n");
    read_options chosen;
    chosen.count_columns[0] = "a";
    chosen.count_columns[1] = "b";
    class then_replaced final : public text_source {
    public:
        then_replaced(const std::string &a, const std::string &b, bool broken) : a_(a), b_(b), broken_(broken) {}
        view wait_beyond(size_t have) override {
            view v;
            if (have < (size_t{10} << 20)) {
                v.data = a_.data();
                v.size = std::min(a_.size(), have + 1000);
                return v;
            }
            v.data = broken_ ? a_.data() : b_.data();
            v.size = broken_ ? have : b_.size();
            v.whole = true;
            v.replaced = !broken_;
            v.broken = broken_;
            return v;
        }

    private:
        const std::string &a_, &b_;
        bool broken_;
    };
    whole_text whole(second.data(), second.size());
    then_replaced replaced(first, second, false);
    EXPECT_TRUE(read_all(replaced, chosen) == read_all(whole, chosen));
    then_replaced broken(first, second, true);
    const reading r = read_all(broken, chosen);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.items, "");  // the items read before the fault are dropped
}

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

std::string gzip_member(const std::string &data) {
    return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + deflate_raw(data) + trailer(data);
}

std::string bgzf_member(const std::string &data) {
    const std::string deflated = deflate_raw(data);
    const uint32_t bsize = static_cast<uint32_t>(18 + deflated.size() + 8 - 1);
    return std::string("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00" "BC\x02\x00", 16) +
           le(bsize, 2) + deflated + trailer(data);
}

std::vector<std::string> bgzf_blocks(const std::string &data, size_t block) {
    std::vector<std::string> out;
    for (size_t at = 0; at < data.size(); at += block) out.push_back(bgzf_member(data.substr(at, block)));
    return out;
}

std::string joined(const std::vector<std::string> &blocks) {
    std::string s;
    for (const std::string &b : blocks) s += b;
    return s + bgzf_member("");
}

struct loaded {
    bool ok;
    std::string text, error, warning;
    reading table;
};

std::string write_file(const std::string &name, const std::string &bytes) {
    const std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (!f) return path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_EQ(std::fclose(f), 0);
    return path;
}

read_options chosen_ab() {
    read_options o;
    o.count_columns[0] = "a";
    o.count_columns[1] = "b";
    return o;
}

// As the tool reads on one thread: load() first, then the whole text.
loaded at_once(const std::string &path) {
    input_bytes in;
    loaded l{};
    l.ok = in.load(path.c_str(), 1, &l.error);
    l.warning = in.warning();
    if (!l.ok) return l;
    l.text.assign(in.text(), in.size());
    l.warning = in.warning();
    whole_text whole(in.text(), in.size());
    l.table = read_all(whole, chosen_ab());
    return l;
}

// As it reads on several: the table read while the file is inflated.
loaded as_it_comes(const std::string &path, int threads) {
    input_bytes in;
    loaded l{};
    if (!in.start(path.c_str(), threads, &l.error)) return l;
    const reading r = read_all(in.source(), chosen_ab(), threads);
    l.ok = in.finish(&l.error);
    l.warning = in.warning();
    if (!l.ok) return l;
    l.text.assign(in.text(), in.size());
    l.warning = in.warning();
    l.table = r;
    return l;
}

class InflatePipe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gzip_supported()) GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    }
};

TEST_F(InflatePipe, GivesWhatOneThreadGives) {
    const std::string plain = counts_table(300000, "\n");
    const std::string good = gzip_member(plain);
    // bgzip blocks of 1000 bytes: more than one batch of blocks is shown to
    // the reader before the damaged or spanning one is met.
    std::vector<std::string> blocks = bgzf_blocks(plain, 1000);
    ASSERT_GT(blocks.size(), 1000u);
    std::vector<std::string> damaged = blocks, spanning = blocks;
    damaged[900][20] = static_cast<char>(damaged[900][20] ^ 0x55);
    // A block's size spanning the next as well: valid gzip all the same,
    // read by the stream after the blocks were shown.
    const size_t span = spanning[900].size() + spanning[901].size() - 1;
    spanning[900].replace(16, 2, le(static_cast<uint32_t>(span), 2));
    struct file_case {
        const char *name;
        std::string bytes;
        bool ok;
        std::string text = "";  // its text when it is not `plain`
    };
    const std::vector<file_case> cases = {
        {"one member", good, true},
        // The last member states a small size: the output outgrows its room
        // while the reader reads.
        {"a large member, then a small one", gzip_member(plain.substr(0, plain.size() - 40)) +
                                                  gzip_member(plain.substr(plain.size() - 40)), true},
        {"bgzip", joined(blocks), true},
        {"bgzip without its end", joined(blocks).substr(0, joined(blocks).size() - 28), true},
        {"bgzip, a block's size spanning the next", joined(spanning), true},
        {"bgzip, a damaged block", joined(damaged), false},
        {"bgzip, a damaged block, without its end", joined(damaged).substr(0, joined(damaged).size() - 28),
         false},
        // The reader stops at the first lines while the output outgrows its
        // room: the inflater runs on to name the file's state.
        {"a bad start, then a small member", gzip_member("\r" + plain) + gzip_member("g\t1\t2\n"), true,
         "\r" + plain + "g\t1\t2\n"},
        {"cut short", good.substr(0, good.size() - 9), false},
        {"cut inside the second member", good + good.substr(0, 30), false},
        {"checksum", good.substr(0, good.size() - 8) + static_cast<char>(good[good.size() - 8] ^ 1) +
                         good.substr(good.size() - 7), false},
        {"garbage after the end", good + "xyz", false},
        {"a NUL late", gzip_member(plain.substr(0, 8000000) + '\0' + plain.substr(8000000)), false},
    };
    for (const file_case &c : cases) {
        // (one name a process: builds run their tests side by side)
        const std::string path =
            write_file("quorvel_inflate_pipe_" + std::to_string(getpid()) + ".gz", c.bytes);
        const loaded expected = at_once(path);
        EXPECT_EQ(expected.ok, c.ok) << c.name << ": " << expected.error;
        for (int threads : {2, 8}) {
            const loaded got = as_it_comes(path, threads);
            EXPECT_EQ(got.ok, expected.ok) << c.name;
            EXPECT_EQ(got.error, expected.error) << c.name;
            EXPECT_EQ(got.warning, expected.warning) << c.name;
            EXPECT_TRUE(got.text == expected.text) << c.name;
            EXPECT_TRUE(got.table == expected.table) << c.name;
        }
        if (c.ok) {
            EXPECT_TRUE(expected.text == (c.text.empty() ? plain : c.text)) << c.name;
        }
        std::remove(path.c_str());
    }
}

// The tool on several threads: a bad line early in a gzip file cut short
// is read before the cut is met, and the cut is named, as on one thread.
TEST_F(InflatePipe, TheToolNamesTheCutBeforeABadLine) {
    std::string plain = counts_table(300000, "\n");
    const size_t at = plain.find('\n', 1000) + 1;
    plain.insert(at, "Gx\tchr1\t1\t2\t+\t1500\tzz\t1\n");
    const std::string line = std::to_string(std::count(plain.begin(), plain.begin() + static_cast<long>(at), '\n') + 1);
    const std::string good = gzip_member(plain);
    const std::string whole = write_file("quorvel_pipe_tool_" + std::to_string(getpid()) + ".gz", good);
    const std::string cut =
        write_file("quorvel_pipe_tool_cut_" + std::to_string(getpid()) + ".gz", good.substr(0, good.size() - 5000));
    for (const char *threads : {"1", "8"}) {
        const process_result w = run_process(QUORVEL_TABLE_BINARY, {"-threads", threads, "-columns", "a,b", whole});
        EXPECT_EQ(w.status, 1);
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(w.err, "quorvel-table: " + whole + ":" + line + ": count \"zz\" in column \"a\" is not a whole number from 0 "
                         "to 2147483647\n") << threads;
        const process_result c = run_process(QUORVEL_TABLE_BINARY, {"-threads", threads, "-columns", "a,b", cut});
        EXPECT_EQ(c.status, 1);
        EXPECT_EQ(c.out, "");
        EXPECT_EQ(c.err, "quorvel-table: " + cut + ": truncated gzip data: the file ends inside member 1\n")
            << threads;
    }
    std::remove(whole.c_str());
    std::remove(cut.c_str());
}

}  // namespace
