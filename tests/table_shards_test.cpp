// quorvel-table on a table in shards: -pairs-out on each shard, -pairs-sum
// of their pair files, -pairs on each shard; the shards' rows joined are
// the bytes of the run on the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

// Runs the quorvel-table binary as a child process on small files in a temporary directory and
// checks its exit status, standard output and messages. SetUp makes a fresh directory for each
// test and TearDown removes it, so the tests share no files. A test writes its input tables, hands
// their paths to the binary, and compares what comes back byte for byte. The largest test feeds
// files from one run into the next, so its runs must keep their order.
class Shards : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/quorvel-shards-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a child process can open it.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    // A file that can't be opened reads as an empty string, so a missing output shows up as a
    // failed comparison in the caller.
    std::string read(const std::string &name) {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    process_result table(const std::vector<std::string> &args) {
        return run_process(QUORVEL_TABLE_BINARY, args, 60);
    }
    std::string dir_;
};

// Rows of k-mer-like counts: mostly small, some large, zeros on either side.
std::vector<std::string> rows(size_t n) {
    std::vector<std::string> out;
    // A fixed seed gives the same rows on every run. It must not be 0, since the shifts and xors
    // below would then yield 0 for ever.
    uint64_t s = 88172645463325252ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (size_t i = 0; i < n; i++) {
        const bool big = next() % 20 == 0;
        // About one row in twenty draws both counts from 0 to 4999; the others have x from 0 to 5
        // and y from 0 to 6, so many rows share a pair.
        const uint64_t x = big ? next() % 5000 : next() % 6, y = big ? next() % 5000 : next() % 7;
        out.push_back("k" + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\n");
    }
    return out;
}

TEST_F(Shards, JoinedShardsAreTheWholeRun) {
    const std::vector<std::string> all = rows(6000);
    const std::string header = "id\tctrl\ttreat\n";
    std::string whole = header;
    // Shard k holds rows cuts[k] up to but not including cuts[k + 1]: 1, 2499 and 3500 rows. The
    // last cut must equal the number of rows.
    const size_t cuts[] = {0, 1, 2500, 6000};  // a shard of one item
    std::vector<std::string> shards;
    for (size_t k = 0; k < 3; k++) {
        std::string text = header;
        for (size_t i = cuts[k]; i < cuts[k + 1]; i++) text += all[i];
        shards.push_back(write("shard" + std::to_string(k) + ".tsv", text));
    }
    for (const std::string &r : all) whole += r;
    write("whole.tsv", whole);
    // Each row of options goes to the whole run and to the shard runs alike. The check for TMM
    // below looks at opts[1], so "tmm" has to be the second word of its row.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-fdr", "0.05"},  // the manual page's example
        {"-sig", "0.01", "-fdr", "0.05"},
        {"-norm", "upper-quartile", "-min-count", "4"},
        {"-diff", "40000000", "30000000", "-fdr", "0.2", "-classic"},
        {"-norm", "tmm", "-sig", "0.05", "-fdr", "0.1"},
    };
    for (const auto &opts : cases) {
        std::string said;
        for (const std::string &w : opts) said += w + " ";
        SCOPED_TRACE(said);
        // Takes the arguments by value and puts the case's options in front, leaving the caller's
        // list as it was.
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin(), opts.begin(), opts.end());
            return args;
        };
        const process_result one = table(with({path("whole.tsv")}));
        ASSERT_EQ(one.status, 0) << one.err;
        std::vector<std::string> pair_files = {"-pairs-sum"};
        for (size_t k = 0; k < shards.size(); k++) {
            const std::string p = path("shard" + std::to_string(k) + ".pairs");
            const process_result r = table(with({"-pairs-out", p, shards[k]}));
            ASSERT_EQ(r.status, 0) << r.err;
            // The pairs go to the named file, so standard output stays empty.
            EXPECT_EQ(r.out, "");
            pair_files.push_back(p);
        }
        pair_files.insert(pair_files.end(), {"-o", path("all.pairs")});
        const process_result sum = table(pair_files);
        ASSERT_EQ(sum.status, 0) << sum.err;
        const std::string summed = read("all.pairs");
        // The items are the counts summed over the three shards, 1 + 2499 + 3500. The distinct
        // pairs are the lines of the summed file less its two heading lines.
        EXPECT_EQ(sum.err, "quorvel-table: 3 pair files: 6000 items, " +
                               std::to_string(std::count(summed.begin(), summed.end(), '\n') - 2) +
                               " distinct pairs (x, y)\n");
        // TMM's sums over the shards in turn.
        const bool tmm = opts.size() > 1 && opts[1] == "tmm";
        // Stays empty unless the case is TMM, so that inserting it below adds no arguments.
        std::vector<std::string> sums_of_all;
        for (size_t k = 0; tmm && k < shards.size(); k++) {
            std::vector<std::string> args = {"-pairs", path("all.pairs"), "-tmm-sums-out",
                                              path("sums" + std::to_string(k))};
            // Each shard continues from the sums of the one before: shard 0 starts without any,
            // shard 1 reads sums0 and writes sums1, shard 2 reads sums1 and writes sums2. The
            // order matters because the sums follow the order of the items.
            if (k > 0) args.insert(args.end(), {"-tmm-sums", path("sums" + std::to_string(k - 1))});
            args.push_back(shards[k]);
            const process_result r = table(with(args));
            ASSERT_EQ(r.status, 0) << r.err;
            // Overwritten on each pass, so after the loop it names the last shard's file, the one
            // that covers the whole table.
            sums_of_all = {"-tmm-sums", path("sums" + std::to_string(k))};
        }
        std::string joined;
        for (size_t k = 0; k < shards.size(); k++) {
            std::vector<std::string> args = {"-pairs", path("all.pairs"), shards[k]};
            args.insert(args.begin(), sums_of_all.begin(), sums_of_all.end());
            const process_result r = table(with(args));
            ASSERT_EQ(r.status, 0) << r.err;
            // With no newline in the output, find gives npos and npos + 1 wraps to 0, so the text
            // is kept whole and the comparison below fails.
            joined += k == 0 ? r.out : r.out.substr(r.out.find('\n') + 1);  // the header once
        }
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both tables in full.
        EXPECT_TRUE(joined == one.out);
    }
}

// A pair file's bytes, worked by hand, and a sum of two.
TEST_F(Shards, PairFiles) {
    // There is no header here, and the first line counts as an item. Items a and c share the pair
    // (1, 2), so four items make three pairs.
    const std::string a = write("a.tsv", "a\t1\t2\nb\t0\t0\nc\t1\t2\nd\t3\t0\n");
    const std::string b = write("b.tsv", "e\t0\t0\nf\t1\t3\n");
    process_result r = table({"-pairs-out", path("a.pairs"), a});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "quorvel-table: 4 items, 3 distinct pairs (x, y) written to " + path("a.pairs") + "\n");
    // Pairs ascend by x, then y; (0, 0) is kept, and (1, 2) has the count 2.
    EXPECT_EQ(read("a.pairs"), "# quorvel-table pairs\nx\ty\tcount\n0\t0\t1\n1\t2\t2\n3\t0\t1\n");
    ASSERT_EQ(table({"-pairs-out", path("b.pairs"), b}).status, 0);
    r = table({"-pairs-sum", path("a.pairs"), path("b.pairs")});
    EXPECT_EQ(r.status, 0);
    // Without -o the sum goes to standard output. Only (0, 0) is in both files, 1 + 1 = 2; the
    // counts add up to 2 + 2 + 1 + 1 = 6 items.
    EXPECT_EQ(r.out, "# quorvel-table pairs\nx\ty\tcount\n0\t0\t2\n1\t2\t2\n1\t3\t1\n3\t0\t1\n");
    EXPECT_EQ(r.err, "quorvel-table: 2 pair files: 6 items, 4 distinct pairs (x, y)\n");
}

// Refusals: each a message, status 1 and nothing on standard output.
TEST_F(Shards, Refusals) {
    const std::string a = write("a.tsv", "a\t1\t2\nb\t5\t0\n");
    // Its one pair is in p.pairs, so the case that uses it can't be refused for a missing pair,
    // only for the sums file.
    const std::string in_pairs = write("b.tsv", "a\t1\t2\n");
    const std::string pairs = write("p.pairs", "# quorvel-table pairs\nx\ty\tcount\n1\t2\t4\n");
    const std::string unsorted = write("u.pairs", "# quorvel-table pairs\nx\ty\tcount\n1\t2\t4\n1\t1\t1\n");
    const std::string other = write("o.pairs", "x\ty\tcount\n1\t2\t4\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-pairs", pairs, a},
         "quorvel-table: -pairs " + pairs + ": the pair x = 5, y = 0 of item \"b\" is not in it: the pair "
         "file is not of a table this input is part of\n"},
        {{"-pairs", unsorted, a},
         "quorvel-table: -pairs " + unsorted + ": line 4: not distinct pairs ascending by x, then y, with "
         "counts above 0 (not a pair file of quorvel-table -pairs-out or -pairs-sum)\n"},
        {{"-pairs-sum", other},
         "quorvel-table: -pairs-sum " + other + ": line 1: not the first line of a pair file (not a pair "
         "file of quorvel-table -pairs-out or -pairs-sum)\n"},
        {{"-norm", "tmm", "-pairs", pairs, a},
         "quorvel-table: -pairs with -norm tmm: its weighted mean sums over the whole table's items in "
         "their order: give the sums over all shards with -tmm-sums (from -tmm-sums-out on each shard in "
         "turn)\n"},
        {{"-tmm-sums", pairs, "-pairs", pairs, a},
         "quorvel-table: -tmm-sums and -tmm-sums-out apply to -pairs with -norm tmm only\n"},
        {{"-norm", "tmm", "-tmm-sums", pairs, "-pairs", pairs, in_pairs},
         "quorvel-table: -tmm-sums " + pairs + ": not a file of sums from quorvel-table -tmm-sums-out\n"},
        {{"-pairs-out", path("x.pairs"), "-o", path("x.tsv"), a},
         "quorvel-table: -pairs-out writes the pairs, not the table: -o is one too many\n"},
        {{"-pairs-out", path("x.pairs"), "-pairs", pairs, a},
         "quorvel-table: -pairs-out, -pairs and -pairs-sum: choose one of the three\n"},
        {{"-pairs-sum"}, "quorvel-table: -pairs-sum needs the pair files to add up\n"},
    };
    // The checks are not fatal, so one wrong refusal doesn't hide the cases after it; the expected
    // message labels a wrong status.
    for (const auto &c : cases) {
        const process_result r = table(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
