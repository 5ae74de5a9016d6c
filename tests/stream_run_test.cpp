// quorvel-table in bounded memory (-memory, or where the table would pass
// the memory available): the input read in parts, in two passes (three
// with -norm tmm), gives the bytes of the run that holds the whole table:
// its standard output, its standard error but for the one line saying how
// it was read, its status and its files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

// The least -memory: parts of about 1.6 MB, so that the tables below come
// in several parts, lines cut at the parts' ends.
const char kLeast[] = "64M";

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-stream-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string &name) {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The files in a folder.
    static std::vector<std::string> listing(const std::string &folder) {
        std::vector<std::string> names;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    process_result table(const std::vector<std::string> &args, const std::string &in = "") {
        return run_process(QUORVEL_TABLE_BINARY, args, 120, in);
    }
    // Through the shell: a pipe, a limit, TMPDIR.
    process_result shell(const std::string &command) {
        return run_process("/bin/sh", {"-c", command}, 120);
    }
    std::string dir_;
};

// Rows of k-mer-like counts: mostly small, some large, zeros on either side.
std::string rows(size_t n, uint64_t seed, const std::string &prefix) {
    std::string out;
    uint64_t s = seed;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (size_t i = 0; i < n; i++) {
        const bool big = next() % 20 == 0;
        const uint64_t x = big ? next() % 5000 : next() % 6, y = big ? next() % 5000 : next() % 7;
        out += prefix + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\n";
    }
    return out;
}

// Standard error without the line on the passes.
std::string without_passes(const std::string &err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("quorvel-table: read in ", 0) != 0) out += line + "\n";
    return out;
}

std::string passes_line(const std::string &err) {
    const size_t at = err.find("quorvel-table: read in ");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

void expect_same(const process_result &whole, const process_result &parts) {
    EXPECT_EQ(parts.status, whole.status);
    EXPECT_TRUE(parts.out == whole.out) << "the tables differ (" << parts.out.size() << " and "
                                        << whole.out.size() << " bytes)";
    EXPECT_EQ(without_passes(parts.err), whole.err);
    EXPECT_NE(passes_line(parts.err), "") << parts.err;
}

void expect_same_failure(const process_result &whole, const process_result &parts) {
    EXPECT_EQ(parts.status, whole.status);
    EXPECT_EQ(parts.out, whole.out);
    EXPECT_EQ(parts.err, whole.err);
}

// 250000 items (4 MB, three parts), a header, htseq-count's summary lines
// at the end: each option set streamed against the run that holds it all.
TEST_F(Streaming, OptionSetsGiveTheWholeRunsBytes) {
    const std::string file =
        write("t.tsv", "id\tctrl\ttreat\n" + rows(250000, 88172645463325252ull, "k") +
                           "__no_feature\t12\t30\n__ambiguous\t1\t2\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-fdr", "0.05"},
        {"-sig", "0.01", "-fdr", "0.05"},
        {"-norm", "upper-quartile", "-min-count", "4"},
        {"-norm", "tmm", "-sig", "0.05", "-fdr", "0.1"},
        {"-bcv", "0.4", "-fdr", "0.1"},
        {"-test", "binomial", "-sig", "0.05"},
        {"-diff", "40000", "30000000", "-classic", "-fdr", "0.2"},  // a size below its total: a warning
    };
    for (const auto &opts : cases) {
        std::string said;
        for (const std::string &w : opts) said += w + " ";
        SCOPED_TRACE(said);
        std::vector<std::string> args = opts;
        args.push_back(file);
        const process_result whole = table(args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        args.insert(args.begin(), {"-memory", kLeast});
        const process_result parts = table(args);
        expect_same(whole, parts);
        const bool tmm = opts.size() > 1 && opts[1] == "tmm";
        EXPECT_NE(passes_line(parts.err).find(tmm ? "in 3 passes" : "in 2 passes"), std::string::npos);
    }
}

// Every format fixture (featureCounts, htseq-count, STAR, R's and pandas'
// files, gzip, bgzip cut short, a BOM, CRLF, CR-only, featureCounts'
// summary): the same table, messages and status, refusals included.
TEST_F(Streaming, FormatFixturesGiveTheWholeRunsBytes) {
    const std::string folder = std::string(QUORVEL_TEST_DATA) + "/formats";
    const std::vector<std::string> names = listing(folder);
    ASSERT_GT(names.size(), 30u);
    for (const std::string &name : names)
        for (const std::vector<std::string> &opts : {std::vector<std::string>{}, {"-columns", "2,3"}}) {
            SCOPED_TRACE(name + (opts.empty() ? "" : " -columns 2,3"));
            std::vector<std::string> args = opts;
            args.push_back(folder + "/" + name);
            const process_result whole = table(args);
            args.insert(args.begin(), {"-memory", kLeast});
            const process_result parts = table(args);
            if (whole.status == 0) {
                expect_same(whole, parts);
            } else {
                expect_same_failure(whole, parts);
            }
        }
}

// Other inputs: gzip, standard input from a pipe, two files (the second by
// its own header's order), a count matrix with -columns, -keep and CRLF
// line ends, a file whose comments fill more than a part; -o FILE.gz and -summary. The temporary copies of the pipe
// and of gzip leave nothing in TMPDIR.
TEST_F(Streaming, InputsAndOutputsGiveTheWholeRunsBytes) {
    const std::string a = write("a.tsv", "id\tctrl\ttreat\n" + rows(150000, 7, "a"));
    write("b.tsv", "id\ttreat\tctrl\n" + rows(120000, 11, "b"));
    std::string matrix = "Geneid\tChr\tLength\tctrl\ttreat\r\n";
    {
        const std::string r = rows(150000, 13, "g");
        std::istringstream in(r);
        for (std::string line; std::getline(in, line);) {
            const size_t t1 = line.find('\t');
            matrix += line.substr(0, t1) + "\tchr1\t" + std::to_string(line.size()) + line.substr(t1) + "\r\n";
        }
    }
    write("m.tsv", matrix);
    // 2.4 MB of comment lines and blank ones before the header: more than a part.
    std::string comments;
    for (int i = 0; i < 200000; i++) comments += i % 2 ? "\n" : "# a comment line, long\n";
    write("c.tsv", comments + "id\tctrl\ttreat\n" + rows(30000, 17, "c"));
    ASSERT_EQ(shell("gzip -c " + a + " > " + path("a.tsv.gz")).status, 0);
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const std::string bin = QUORVEL_TABLE_BINARY;
    struct input_case {
        const char *name;
        std::string whole, parts;  // shell commands
    };
    const std::string env = "TMPDIR=" + tmp + " ";
    const std::vector<input_case> cases = {
        {"gzip", bin + " -fdr 0.05 " + path("a.tsv.gz"),
         env + bin + " -memory 64M -fdr 0.05 " + path("a.tsv.gz")},
        {"pipe", "cat " + a + " | " + bin + " -sig 0.05", "cat " + a + " | " + env + bin + " -memory 64M -sig 0.05"},
        {"two files", bin + " -norm tmm " + a + " " + path("b.tsv"),
         bin + " -memory 64M -norm tmm " + a + " " + path("b.tsv")},
        {"standard input twice", bin + " - - < " + a, bin + " -memory 64M - - < " + a},  // a file: the second reads nothing
        {"comments first", bin + " " + path("c.tsv"), bin + " -memory 64M " + path("c.tsv")},
        {"matrix", bin + " -columns ctrl,treat -keep Length -fdr 0.1 " + path("m.tsv"),
         bin + " -memory 64M -columns ctrl,treat -keep Length -fdr 0.1 " + path("m.tsv")},
    };
    for (const input_case &c : cases) {
        SCOPED_TRACE(c.name);
        const process_result whole = shell(c.whole);
        ASSERT_EQ(whole.status, 0) << whole.err;
        expect_same(whole, shell(c.parts));
        EXPECT_EQ(listing(tmp).size(), 0u);
    }
    // The files written: the table compressed, and the summary.
    const process_result whole = table({"-fdr", "0.05", "-o", path("whole.tsv.gz"), "-summary",
                                        path("whole_mqc.tsv"), a});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts = table({"-memory", kLeast, "-fdr", "0.05", "-o", path("parts.tsv.gz"),
                                        "-summary", path("parts_mqc.tsv"), a});
    EXPECT_EQ(parts.status, 0);
    EXPECT_EQ(parts.out, "");
    EXPECT_EQ(read("parts.tsv.gz"), read("whole.tsv.gz"));
    std::string summary = read("whole_mqc.tsv");
    const size_t sample = summary.find("\nwhole\t");
    ASSERT_NE(sample, std::string::npos);
    summary.replace(sample + 1, 5, "parts");
    EXPECT_EQ(read("parts_mqc.tsv"), summary);
}

// Warnings and refusals found in a later part name the same lines: the
// classic iterations' failures at x = y = 1e6 and equal sizes (status 1), a count that is
// not a number (nothing written, the -o file not made, TMPDIR empty).
TEST_F(Streaming, LaterPartsNameTheirLines) {
    const std::string head = "id\tctrl\ttreat\n" + rows(200000, 5, "k");
    const std::string file = write("f.tsv", head + "deep\t1000000\t1000000\n" + rows(20000, 9, "m") +
                                                "deep2\t1200000\t1200000\n");
    process_result whole = table({"-classic", "-diff", "1", "1", file});
    ASSERT_EQ(whole.status, 1);
    ASSERT_NE(whole.err.find("f.tsv:200002: the continued fraction does not converge"), std::string::npos)
        << whole.err;
    expect_same(whole, table({"-memory", kLeast, "-classic", "-diff", "1", "1", file}));

    const std::string bad = write("bad.tsv", head + "odd\t3\tmany\n" + rows(50000, 3, "n"));
    whole = table({bad});
    ASSERT_EQ(whole.status, 1);
    EXPECT_EQ(whole.err, "quorvel-table: " + bad + ":200002: count \"many\" in column \"treat\" is not a whole "
                         "number from 0 to 2147483647\n");
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const process_result parts = shell("cat " + bad + " | TMPDIR=" + tmp + " " + QUORVEL_TABLE_BINARY +
                                       " -memory 64M -o " + path("out.tsv"));
    EXPECT_EQ(parts.status, 1);
    EXPECT_EQ(parts.out, "");
    EXPECT_EQ(parts.err, std::string(whole.err).replace(whole.err.find(bad), bad.size(), "standard input"));
    EXPECT_EQ(listing(tmp).size(), 0u);
    EXPECT_EQ(listing(dir_).size(), 3u);  // f.tsv, bad.tsv, tmp: no out.tsv

    // A NUL byte, refused as the input is read, by its line.
    const std::string nul = write("nul.tsv", head + std::string("odd\t3\t4\0\n", 9) + rows(50000, 3, "n"));
    whole = table({nul});
    ASSERT_EQ(whole.status, 1);
    EXPECT_EQ(whole.err, "quorvel-table: " + nul + ":200002: a NUL byte in the line\n");
    expect_same_failure(whole, table({"-memory", kLeast, nul}));
}

// A run killed while it reads a pipe (its copy being made) leaves nothing
// in TMPDIR.
TEST_F(Streaming, SignalLeavesNothingBehind) {
    const std::string a = write("a.tsv", rows(100000, 7, "a"));
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const process_result r =
        shell("(cat " + a + "; sleep 5) | TMPDIR=" + tmp + " " + QUORVEL_TABLE_BINARY +
              " -memory 64M > /dev/null 2>&1 & sleep 1; ls " + tmp + "; kill -TERM $!; wait $!; echo $?");
    EXPECT_EQ(r.out, "143\n");  // nothing listed; died of SIGTERM
    EXPECT_EQ(listing(tmp).size(), 0u);
}

// Without -memory, a table that passes 3/4 of the memory available (here
// an address-space limit) is streamed; holding it in memory fails.
TEST_F(Streaming, TooLargeForTheMemoryAvailableStreams) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any ulimit -v";
#endif
    const std::string file = write("t.tsv", rows(1500000, 21, "k"));  // 25 MB: about 210 MB held
    const std::string bin = QUORVEL_TABLE_BINARY;
    const process_result whole = table({"-threads", "2", "-fdr", "0.05", file});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts = shell("ulimit -v 250000 && exec " + bin + " -threads 2 -fdr 0.05 " + file);
    expect_same(whole, parts);
    EXPECT_NE(passes_line(parts.err).find("within 3/4 of the memory available (ulimit -v)"), std::string::npos)
        << parts.err;
}

// Options that need the whole table refuse -memory, saying so; sizes
// that are not sizes are refused.
TEST_F(Streaming, Refusals) {
    const std::string a = write("a.tsv", "a\t1\n"), b = write("b.tsv", "a\t2\n");
    process_result r = table({"-memory", "1G", "-join", a, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // (2 x 4 bytes of text and 110 bytes an item, for each file)
    EXPECT_EQ(r.err, "quorvel-table: -memory 1G: -join needs the whole table in memory, about 236 "
                     "bytes, and does not stream; leave out -memory\n");
    for (const char *word : {"1.5G", "0", "12X", "G", "63M", "99999999999T"}) {
        SCOPED_TRACE(word);
        r = table({"-memory", word, a});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  std::string("quorvel-table: -memory: \"") + word +
                      (std::string(word) == "63M" ? "\" is below 64M, the least a run in parts takes"
                                                  : "\" is not a size, as 2G, 1500M or 800000000 (bytes)"));
    }
}

}  // namespace

namespace {

// The bound in its line, in the unit of its value rounded to three digits
// (worked by hand: 953 MiB is 999,292,928 bytes; 999 GiB 1.0726e12).
TEST_F(Streaming, BoundShownInTheUnitOfItsRoundedValue) {
    const std::string file = write("m.tsv", "a\t1\t2\nb\t3\t4\n");
    const struct {
        const char *memory, *shown;
    } cases[] = {{"999999999", "of 1 GB ("}, {"953M", "of 999 MB ("}, {"1000000000", "of 1 GB ("},
                 {"64M", "of 67.1 MB ("}, {"999G", "of 1.07 TB ("}};
    for (const auto &c : cases) {
        const process_result r = table({"-memory", c.memory, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(passes_line(r.err).find(std::string("within -memory ") + c.memory + " " + c.shown),
                  std::string::npos)
            << passes_line(r.err);
    }
}

}  // namespace

namespace {

// Rows whose pairs are mostly distinct (counts up to 3000 on either side),
// with small counts repeated among them: at -memory 64M the pairs pass
// their share of the bound (about 70,000) and are sorted on disk.
std::string distinct_rows(size_t n, uint64_t seed) {
    std::string out = "id\tctrl\ttreat\n";
    uint64_t s = seed;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (size_t i = 0; i < n; i++) {
        const bool small = next() % 10 < 3;
        const uint64_t x = small ? next() % 6 : next() % 3000, y = small ? next() % 7 : next() % 3000;
        out += "d" + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\n";
    }
    return out;
}

// 300,000 items with about 208,000 distinct pairs: each option set sorted
// on disk gives the bytes of the run that holds it all; the files too
// (-o FILE.gz, -summary), from a pipe, and nothing is left in TMPDIR.
TEST_F(Streaming, PairsBeyondTheBoundSortedOnDiskGiveTheWholeRunsBytes) {
    const std::string file = write("d.tsv", distinct_rows(300000, 2463534242ull));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-fdr", "0.05"},
        {"-sig", "0.01", "-fdr", "0.05"},
        {"-norm", "upper-quartile", "-min-count", "4", "-fdr", "0.1"},
        {"-norm", "tmm", "-sig", "0.05", "-fdr", "0.1"},
        {"-bcv", "0.4", "-fdr", "0.1"},
        {"-test", "binomial", "-sig", "0.05"},
        {"-diff", "400000", "30000000", "-classic", "-fdr", "0.2"},
    };
    for (const auto &opts : cases) {
        std::string said;
        for (const std::string &w : opts) said += w + " ";
        SCOPED_TRACE(said);
        std::vector<std::string> args = opts;
        args.push_back(file);
        const process_result whole = table(args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        args.insert(args.begin(), {"-memory", kLeast});
        const process_result parts = table(args);
        expect_same(whole, parts);
        EXPECT_NE(passes_line(parts.err).find("in 3 passes"), std::string::npos) << parts.err;
        EXPECT_NE(passes_line(parts.err).find(", sorted on disk;"), std::string::npos) << parts.err;
    }
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const std::string bin = QUORVEL_TABLE_BINARY;
    const process_result whole = shell("cat " + file + " | " + bin + " -fdr 0.05 -o " + path("whole.tsv.gz") +
                                       " -summary " + path("whole_mqc.tsv"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts =
        shell("cat " + file + " | TMPDIR=" + tmp + " " + bin + " -memory 64M -fdr 0.05 -o " +
              path("parts.tsv.gz") + " -summary " + path("parts_mqc.tsv"));
    EXPECT_EQ(parts.status, 0) << parts.err;
    EXPECT_EQ(without_passes(parts.err), whole.err);
    EXPECT_EQ(read("parts.tsv.gz"), read("whole.tsv.gz"));
    std::string summary = read("whole_mqc.tsv");
    const size_t sample = summary.find("\nwhole\t");
    ASSERT_NE(sample, std::string::npos);
    summary.replace(sample + 1, 5, "parts");
    EXPECT_EQ(read("parts_mqc.tsv"), summary);
    EXPECT_EQ(listing(tmp).size(), 0u);
}

// Sorted on disk, a run that fails (a bad count after the pairs went to
// disk) or is killed (in its first pass, the pairs' runs written) leaves
// nothing in TMPDIR; where even the pair table held for the upper
// quartiles would pass the bound, the run says so.
TEST_F(Streaming, PairsSortedOnDiskLeaveNothingBehind) {
    const std::string good = distinct_rows(300000, 88172645463325252ull);
    const std::string bad = write("bad.tsv", good + "late\t1\tx\n");
    const std::string tmp = path("tmp");
    ASSERT_EQ(run_process("/bin/mkdir", {tmp}).status, 0);
    const std::string bin = QUORVEL_TABLE_BINARY;
    const process_result whole = table({bad});
    EXPECT_EQ(whole.status, 1);
    expect_same_failure(whole, shell("TMPDIR=" + tmp + " " + bin + " -memory 64M " + bad));
    EXPECT_EQ(listing(tmp).size(), 0u);

    const std::string file = write("d.tsv", good);
    const process_result killed =
        shell("(cat " + file + "; sleep 5) | TMPDIR=" + tmp + " " + bin +
              " -memory 64M > /dev/null 2>&1 & sleep 1.5; kill -TERM $!; wait $!; echo $?");
    EXPECT_EQ(killed.out, "143\n");
    EXPECT_EQ(listing(tmp).size(), 0u);

    const std::string many = write("many.tsv", distinct_rows(600000, 7));
    const process_result r = table({"-memory", kLeast, "-norm", "upper-quartile", many});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(r.err.find(" distinct pairs")),
              " distinct pairs (x, y) need more memory than -memory 64M (67.1 MB) leaves them for -norm "
              "upper-quartile (about 48 bytes a pair): give more with -memory SIZE\n");
    const process_result total = table({"-memory", kLeast, many});
    EXPECT_EQ(total.status, 0) << total.err;
}

}  // namespace

namespace {

// -pairs-out read in parts writes the pair file of the run that holds the
// table, with its message: the pairs held, and sorted on disk (from a file
// and from a pipe).
TEST_F(Streaming, PairFileReadInPartsIsTheWholeRunsFile) {
    const std::string few = write("few.tsv", rows(200000, 3, "f"));
    const std::string many = write("many.tsv", distinct_rows(300000, 99));
    const std::string bin = QUORVEL_TABLE_BINARY;
    for (const std::string &file : {few, many}) {
        SCOPED_TRACE(file);
        const process_result whole = table({"-pairs-out", path("whole.pairs"), file});
        ASSERT_EQ(whole.status, 0) << whole.err;
        for (const std::string &command :
             {bin + " -memory 64M -pairs-out " + path("parts.pairs") + " " + file,
              "cat " + file + " | " + bin + " -memory 64M -pairs-out " + path("parts.pairs")}) {
            SCOPED_TRACE(command);
            const process_result parts = shell(command);
            EXPECT_EQ(parts.status, 0);
            EXPECT_EQ(parts.out, "");
            std::string said = without_passes(parts.err);
            EXPECT_EQ(said.replace(said.find("parts.pairs"), 11, "whole.pairs"), whole.err);
            EXPECT_NE(passes_line(parts.err).find("in 1 pass"), std::string::npos);
            EXPECT_EQ(passes_line(parts.err).find(", sorted on disk;") != std::string::npos, file == many)
                << parts.err;
            EXPECT_EQ(read("parts.pairs"), read("whole.pairs"));
            ASSERT_EQ(run_process("/bin/rm", {path("parts.pairs")}).status, 0);
        }
    }
}

}  // namespace

namespace {

// Under an address-space limit, a table whose distinct pairs alone would
// pass the bound (about a million of them) runs with its pairs sorted on
// disk, the bytes of the run without the limit.
TEST_F(Streaming, PairsBeyondTheMemoryAvailableAreSortedOnDisk) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any ulimit -v";
#endif
    const std::string file = write("d.tsv", distinct_rows(1500000, 21));
    const std::string bin = QUORVEL_TABLE_BINARY;
    const process_result whole = table({"-threads", "2", "-fdr", "0.05", file});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const process_result parts = shell("ulimit -v 250000 && exec " + bin + " -threads 2 -fdr 0.05 " + file);
    expect_same(whole, parts);
    EXPECT_NE(passes_line(parts.err).find("within 3/4 of the memory available (ulimit -v)"), std::string::npos)
        << parts.err;
    EXPECT_NE(passes_line(parts.err).find(", sorted on disk;"), std::string::npos) << parts.err;
}

}  // namespace

namespace {

// Pairs sorted on disk over two files, the second with its libraries in
// the other order and gzipped, the first from a pipe: each item finds its
// own row across the files' parts (with -norm tmm's sums in the items'
// order).
TEST_F(Streaming, PairsSortedOnDiskAcrossFiles) {
    const std::string a = write("a.tsv", distinct_rows(150000, 5));
    std::string second = distinct_rows(250000, 6);
    second.replace(0, second.find('\n'), "id\ttreat\tctrl");
    for (size_t at = 0; (at = second.find("\nd", at)) != std::string::npos; at += 2) second[at + 1] = 'e';
    write("b.tsv", second);
    ASSERT_EQ(shell("gzip -c " + path("b.tsv") + " > " + path("b.tsv.gz")).status, 0);
    const std::string bin = QUORVEL_TABLE_BINARY, b = path("b.tsv.gz");
    for (const std::string &opts : {std::string("-norm tmm -fdr 0.1"), std::string("-sig 0.05")}) {
        SCOPED_TRACE(opts);
        const process_result whole = shell(bin + " " + opts + " " + a + " " + b);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const process_result parts = shell("cat " + a + " | " + bin + " -memory 100M " + opts + " - " + b);
        EXPECT_EQ(parts.status, 0);
        EXPECT_TRUE(parts.out == whole.out);
        std::string said = without_passes(parts.err);
        for (size_t at; (at = said.find("standard input")) != std::string::npos;) said.replace(at, 14, a);
        EXPECT_EQ(said, whole.err);
        EXPECT_NE(passes_line(parts.err).find(", sorted on disk;"), std::string::npos) << parts.err;
    }
}

}  // namespace
