// quorvel-table read in parts, where it differs from the run that holds
// the whole table: where the temporary copy goes, the bound's figure and
// its sizes, the estimate for gzip, the pairs past the bound, an input
// that changes between the passes, gzip files that end in text or are
// very small, and a first line longer than a part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "input/spill_file.h"
#include "run_process.h"

namespace {

class StreamEdges : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-stream-edges-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    process_result table(const std::vector<std::string> &args) {
        return run_process(QUORVEL_TABLE_BINARY, args, 120);
    }
    process_result shell(const std::string &command) { return run_process("/bin/sh", {"-c", command}, 120); }
    std::string dir_;
};

// n items "kI\tI\t1": each its own pair.
std::string distinct_rows(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) out += "k" + std::to_string(i) + "\t" + std::to_string(i) + "\t1\n";
    return out;
}

std::string passes_line(const std::string &err) {
    const size_t at = err.find("quorvel-table: read in ");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

std::string without_passes(const std::string &err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("quorvel-table: read in ", 0) != 0) out += line + "\n";
    return out;
}

// The folder of the temporary copy: TMPDIR first, whether or not there
// is an output file; else the output's folder ("/" for a file in the
// root, "." for a bare name); else /tmp.
TEST(SpillFolder, TmpdirThenTheOutputsFolderThenTmp) {
    const char *saved = std::getenv("TMPDIR");
    const std::string kept = saved ? saved : "";
    setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(spill_folder(nullptr), "/some/where");
    EXPECT_EQ(spill_folder("out/t.tsv"), "/some/where");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(spill_folder(nullptr), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(spill_folder(nullptr), "/tmp");
    EXPECT_EQ(spill_folder("/table.tsv"), "/");
    EXPECT_EQ(spill_folder("table.tsv"), ".");
    EXPECT_EQ(spill_folder("a/b/table.tsv"), "a/b");
    EXPECT_EQ(spill_folder("/a/table.tsv"), "/a");
    if (saved) setenv("TMPDIR", kept.c_str(), 1);
}

// A pipe's copy, the table on standard output: in TMPDIR, and the passes
// line names it.
TEST_F(StreamEdges, PipesCopyGoesToTmpdirWithTheTableOnStandardOutput) {
    const std::string a = write("a.tsv", distinct_rows(1000));
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const process_result r =
        shell("cat " + a + " | TMPDIR=" + tmp + " " + QUORVEL_TABLE_BINARY + " -memory 64M > /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = passes_line(r.err);
    const std::string end = "; a temporary copy of 10.8 kB in " + tmp + "; identifiers not checked for repeats";
    ASSERT_GE(line.size(), end.size()) << line;
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

// -memory's sizes with each suffix in either case, shown in the unit of
// the rounded value (worked by hand: 2^40 bytes are 1.0995e12, 4000000
// TiB 4.398e18); a suffix with more after it is not a size.
TEST_F(StreamEdges, MemorySuffixesInEitherCase) {
    const std::string file = write("m.tsv", "a\t1\t2\nb\t3\t4\n");
    const struct {
        const char *memory, *shown;
    } cases[] = {{"1T", "1.1 TB"}, {"1t", "1.1 TB"}, {"2G", "2.15 GB"}, {"2g", "2.15 GB"},
                 {"100M", "105 MB"}, {"100m", "105 MB"}, {"70000K", "71.7 MB"}, {"70000k", "71.7 MB"},
                 {"4000000T", "4.4 EB"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.memory);
        const process_result r = table({"-memory", c.memory, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(passes_line(r.err).find(std::string("within -memory ") + c.memory + " of " + c.shown + " ("),
                  std::string::npos)
            << passes_line(r.err);
    }
    for (const char *word : {"1GB", "2Gb", "64MM", "1T0"}) {
        SCOPED_TRACE(word);
        const process_result r = table({"-memory", word, file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  std::string("quorvel-table: -memory: \"") + word + "\" is not a size, as 2G, 1500M or 800000000 (bytes)");
    }
}

// The automatic bound is 3/4 of the room an address-space limit leaves:
// under ulimit -v 250000 (256 MB), less what the process has mapped when
// it starts (well under 64 MB, and more than 1.4 MB: the program and its
// libraries), the bound lies from 144 MB to below 192 MB (191 shown).
TEST_F(StreamEdges, AutomaticBoundIsThreeQuartersOfTheRoom) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any ulimit -v";
#endif
    std::string big;  // 1.8 million items, 26 MB: about 250 MB held, so the run streams
    for (int i = 0; i < 1800000; i++) big += "k" + std::to_string(i) + "\t" + std::to_string(i % 50) + "\t3\n";
    const std::string large = write("large.tsv", big);
    const process_result r = shell(std::string("ulimit -v 250000 && exec ") + QUORVEL_TABLE_BINARY +
                                   " -threads 2 " + large + " > /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = passes_line(r.err);
    const std::string head = "quorvel-table: read in 2 passes within 3/4 of the memory available (ulimit -v) of ";
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    const double mb = std::strtod(line.c_str() + head.size(), nullptr);
    EXPECT_EQ(line.substr(head.size() + std::to_string(static_cast<int>(mb)).size(), 4), " MB ") << line;
    EXPECT_GE(mb, 144);
    EXPECT_LT(mb, 192);
}

// The 26 bytes gzip -n makes of "a\t1\t2\n".
const unsigned char kTinyGzip[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x4b, 0xe4, 0x34,
                                   0xe4, 0x34, 0xe2, 0x02, 0x00, 0x09, 0x06, 0x99, 0x35, 0x06, 0x00, 0x00, 0x00};

// gzip's text is estimated at five times its compressed size, in lines
// of 20 bytes (worked by hand for the 26 bytes: 26 + 2 x 130 + 110 x 6 =
// 946); a gzip file shorter than bgzip's end block gets no warning of a
// cut bgzip: the run's bytes but for the passes line.
TEST_F(StreamEdges, TinyGzipIsEstimatedAndReadAsTheWholeRunReadsIt) {
    const std::string gz = write("tiny.tsv.gz", std::string(reinterpret_cast<const char *>(kTinyGzip), sizeof kTinyGzip));
    const process_result whole = table({gz});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts = table({"-memory", "64M", gz});
    EXPECT_EQ(parts.status, 0);
    EXPECT_EQ(parts.out, whole.out);
    EXPECT_EQ(without_passes(parts.err), whole.err);
    EXPECT_NE(passes_line(parts.err).find("(the table in memory: about 946 bytes): 1 item, 1 distinct pair (x, y);"),
              std::string::npos)
        << passes_line(parts.err);
    // -pairs-out reads it in one pass, whose line says the same.
    const process_result pairs = table({"-memory", "64M", "-pairs-out", path("p.pairs"), gz});
    EXPECT_EQ(pairs.status, 0) << pairs.err;
    EXPECT_NE(pairs.err.find("read in 1 pass within -memory 64M of 67.1 MB (the table in memory: about 946 bytes): "
                             "1 item, 1 distinct pair (x, y);"),
              std::string::npos)
        << pairs.err;
    // Two of them for -join: the refusal states twice the need.
    const process_result join = table({"-memory", "1G", "-join", gz, gz});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err, "quorvel-table: -memory 1G: -join needs the whole table in memory, about 1.89 kB, and "
                        "does not stream; leave out -memory\n");
}

// Text after the last gzip member is refused in parts as it is whole;
// zeros there are padding.
TEST_F(StreamEdges, TextAfterTheLastGzipMemberIsRefused) {
    const std::string member(reinterpret_cast<const char *>(kTinyGzip), sizeof kTinyGzip);
    for (const std::string &after : {std::string("junk\n"), std::string("\x01", 1), std::string("\x7f", 1)}) {
        SCOPED_TRACE(after);
        const std::string gz = write("t.tsv.gz", member + member + after);
        const process_result parts = table({"-memory", "64M", gz});
        EXPECT_EQ(parts.status, 1);
        EXPECT_EQ(parts.out, "");
        EXPECT_EQ(parts.err, "quorvel-table: " + gz + ": data after the end of the gzip stream (at byte 52)\n");
        const process_result whole = table({gz});
        EXPECT_EQ(whole.status, parts.status);
        EXPECT_EQ(whole.err, parts.err);
    }
    const std::string padded = write("p.tsv.gz", member + std::string(100, '\0'));
    const process_result whole = table({padded});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts = table({"-memory", "64M", padded});
    EXPECT_EQ(parts.status, 0);
    EXPECT_EQ(parts.out, whole.out);
}

// A header line of 2 MiB - 3 bytes fills the first part alone (parts of
// 1.6 MB, read 1 MiB at a time): the part is held until it also has an
// item, which the layout needs: R's header, a name short of its items,
// is known by its next line; featureCounts' summary by its second line.
TEST_F(StreamEdges, FirstPartHoldsTheHeaderAndAnItem) {
    const size_t fill = (size_t{2} << 20) - 3;
    std::string items;
    for (int i = 0; i < 20; i++) items += "k" + std::to_string(i) + "\t" + std::to_string(i) + "\t" + std::to_string(i + 1) + "\n";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"R", std::string(fill - 7, 'c') + "\ttreat\n" + items},
        {"summary", "Status\t" + std::string(fill - 8, 's') + "\n" + "Assigned\t12\n"},
        {"header", std::string(fill - 12, 'i') + "\tctrl\ttreat\n" + items},
        {"R, then a blank line", std::string(fill - 8, 'c') + "\ttreat\n\n" + items},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text[fill - 1], '\n');  // the lines before the items end at the cut
        const std::string file = write("long.tsv", c.text);
        const process_result whole = table({file});
        const process_result parts = table({"-memory", "64M", file});
        EXPECT_EQ(parts.status, whole.status);
        EXPECT_EQ(parts.out, whole.out);
        EXPECT_EQ(without_passes(parts.err), whole.err);
    }
}

// The pairs' room under -memory 64M: 64 MiB less 14 parts of 1677721
// bytes and 32 MiB is 10066338 bytes, 62914 pairs of 160 bytes (worked
// by hand). They are held; one more and they are sorted on disk, with the
// whole run's bytes either way.
TEST_F(StreamEdges, PairsPastTheirRoomAreSortedOnDisk) {
    const std::string fits = write("fits.tsv", distinct_rows(62914));
    const process_result held = table({"-memory", "64M", fits});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(held.out, table({fits}).out);
    EXPECT_EQ(held.err.find("sorted on disk"), std::string::npos) << held.err;
    const std::string over = write("over.tsv", distinct_rows(62915));
    const process_result sorted = table({"-memory", "64M", over});
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.out, table({over}).out);
    EXPECT_NE(sorted.err.find("62915 distinct pairs (x, y), sorted on disk"), std::string::npos) << sorted.err;
}

// A file cut between the first and the last reading (the shim cuts it
// at the first rewind) ends the run with a message and writes nothing.
TEST_F(StreamEdges, InputThatLosesItemsBetweenPassesIsRefused) {
    const std::string rows = distinct_rows(100), kept = distinct_rows(60);
    const std::string file = write("t.tsv", rows);
    const std::string asan = "verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}";
    const process_result r =
        shell("ASAN_OPTIONS=" + asan + " LD_PRELOAD=" QUORVEL_CHANGE_SHIM " QUORVEL_CHANGE_FILE=" + file +
              " QUORVEL_CHANGE_TO=" + std::to_string(kept.size()) + " " + QUORVEL_TABLE_BINARY +
              " -memory 64M -o " + path("out.tsv") + " " + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last, "quorvel-table: " + file +
                        ": 60 items in the last reading, 100 in the first: the input changed while it was read\n")
        << r.err;
    EXPECT_FALSE(std::ifstream(path("out.tsv")).good());
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), kept);  // the shim did cut it
}

// n items of few distinct pairs.
std::string few_pair_rows(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++)
        out += "g" + std::to_string(i) + "\t" + std::to_string(i % 41) + "\t" + std::to_string(i % 37) + "\n";
    return out;
}

// Without TMPDIR the copy of a pipe goes beside the output file, and the
// passes line names that folder.
TEST_F(StreamEdges, PipesCopyGoesBesideTheOutputWithoutTmpdir) {
    const std::string a = write("a.tsv", few_pair_rows(1000));
    const process_result r = shell("cat " + a + " | env -u TMPDIR " + QUORVEL_TABLE_BINARY + " -memory 64M -o " +
                                   path("out.tsv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = passes_line(r.err);
    const std::string end = " in " + dir_ + "; identifiers not checked for repeats";
    ASSERT_GE(line.size(), end.size()) << line;
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

// A copy that cannot be written (here a file-size limit, its signal
// ignored) ends the run with the reason and the folder, leaving nothing.
TEST_F(StreamEdges, CopyThatCannotBeWrittenIsRefused) {
    const std::string a = write("a.tsv", few_pair_rows(100000));  // 1.3 MB
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const process_result r = run_process(
        "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 100; (cat " + a + " 2>/dev/null) | TMPDIR=" + tmp + " " +
                                QUORVEL_TABLE_BINARY + " -memory 64M -o " + path("out.tsv")}, 120);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quorvel-table: standard input: cannot write its temporary copy in " + tmp +
                         ": File too large (TMPDIR chooses the folder)\n");
    EXPECT_FALSE(std::ifstream(path("out.tsv")).good());
}

// A table whose last bytes cannot be written is refused by the run in
// parts as by the whole run, and the old file is kept: bgzip output is
// compressed and written as the file is closed (here under a limit of
// 1 KiB, its signal ignored; the table is some 20 kB compressed).
TEST_F(StreamEdges, TableThatCannotBeClosedIsRefused) {
    const std::string a = write("a.tsv", few_pair_rows(5000));
    const std::string out = write("out.tsv.gz", "the previous table\n");
    for (const std::string memory : {"", "-memory 64M "}) {
        SCOPED_TRACE(memory);
        const process_result r = run_process(
            "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 1; " + std::string(QUORVEL_TABLE_BINARY) + " " + memory +
                                    "-o " + out + " " + a}, 120);
        EXPECT_EQ(r.status, 1);
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last, "quorvel-table: -o " + out + ": cannot write: File too large\n") << r.err;
        std::ifstream in(out, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "the previous table\n");
    }
}

// A file that gains a pair between the readings (the shim rewrites it at
// the first rewind) ends the run, naming the item's line: with 100
// distinct pairs, and with 1024, where the pairs' hash is at its fullest.
TEST_F(StreamEdges, InputThatGainsAPairBetweenPassesIsRefused) {
    for (const size_t n : {size_t{100}, size_t{1024}}) {
        SCOPED_TRACE(n);
        const std::string file = write("t.tsv", few_pair_rows(n));  // n < 41 x 37: n distinct pairs
        std::string changed = few_pair_rows(n);
        changed.replace(changed.find("g7\t7\t7\n"), 7, "g7\t900\t7\n");
        const std::string with = write("changed.tsv", changed);
        const std::string asan = "verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}";
        const process_result r =
            shell("ASAN_OPTIONS=" + asan + " LD_PRELOAD=" QUORVEL_CHANGE_SHIM " QUORVEL_CHANGE_FILE=" + file +
                  " QUORVEL_CHANGE_WITH=" + with + " timeout 20 " + QUORVEL_TABLE_BINARY + " -memory 64M -o " +
                  path("out.tsv") + " " + file);
        EXPECT_EQ(r.status, 1);
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last, "quorvel-table: " + file +
                            ":8: the pair x = 900, y = 7 was not in the first reading: the input changed while "
                            "it was read\n")
            << r.err;
        EXPECT_FALSE(std::ifstream(path("out.tsv")).good());
    }
}

// MemAvailable, in bytes (its kB are KiB), or 0.
double mem_available_bytes() {
    std::ifstream in("/proc/meminfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("MemAvailable:", 0) == 0) return 1024 * std::strtod(line.c_str() + 13, nullptr);
    return 0;
}

// Where MemAvailable is the tightest limit, the bound is 3/4 of it, read
// in KiB: a sparse file of 100 GB makes -join's estimate pass it, and the
// warning names the bound (MemAvailable read before and after the run).
TEST_F(StreamEdges, BoundFromMemAvailableInKibibytes) {
    const std::string big = path("sparse.tsv");
    ASSERT_EQ(run_process("/usr/bin/truncate", {"-s", "100G", big}).status, 0);
    const std::string one = write("one.tsv", "a\t1\n");
    const double before = mem_available_bytes();
    const process_result r = table({"-join", big, one});
    const double after = mem_available_bytes();
    ASSERT_GT(before, 0);
    const std::string head = "quorvel-table: warning: -join needs the whole table in memory, about 215 GB, above "
                             "3/4 of the memory available (";
    ASSERT_EQ(r.err.substr(0, head.size()), head) << r.err;
    if (r.err.compare(head.size(), 14, "MemAvailable) ") != 0) GTEST_SKIP() << "another limit is tighter: " << r.err;
    const size_t at = head.size() + 17;  // after "MemAvailable) of "
    const double shown = std::strtod(r.err.c_str() + at, nullptr);
    const std::string unit = r.err.substr(r.err.find(' ', at) + 1, 2);
    const double scale = unit == "GB" ? 1e9 : unit == "TB" ? 1e12 : unit == "MB" ? 1e6 : 0;
    ASSERT_GT(scale, 0) << r.err;
    // three digits shown: within half a unit of the third digit (at most 0.5%)
    EXPECT_GE(shown * scale, 0.75 * std::fmin(before, after) * 0.993) << r.err;
    EXPECT_LE(shown * scale, 0.75 * std::fmax(before, after) * 1.007) << r.err;
}

}  // namespace
