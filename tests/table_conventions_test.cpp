// quorvel-table's command line as other tools of the field write it
// (--word value, --word=value, --), its bgzip output (-o FILE.gz) and its
// MultiQC summary (-summary).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

class Conventions : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-conventions-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        items_ = write("items.tsv", "id\tx\ty\na\t10\t2\nb\t3\t9\nc\t0\t0\nd\t7\t7\n");
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    process_result table(const std::vector<std::string> &args) {
        return run_process(QUORVEL_TABLE_BINARY, args, 60);
    }
    std::string dir_, items_;
};

// Each spelling gives the bytes of the single-dash one, on both outputs.
TEST_F(Conventions, DoubleDashSpellingsAreTheSameOptions) {
    const process_result want = table({"-sig", "0.05", "-diff", "3", "4", items_});
    ASSERT_EQ(want.status, 0) << want.err;
    const std::vector<std::vector<std::string>> spellings = {
        {"--sig", "0.05", "--diff", "3", "4", items_},
        {"--sig=0.05", "--diff", "3", "4", items_},
        {"-sig", "0.05", "-diff", "3", "4", "--", items_},
    };
    for (const auto &args : spellings) {
        const process_result r = table(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, want.out) << args[0];
        EXPECT_EQ(r.err, want.err) << args[0];
    }
}

// After --, a word that starts with - is a file.
TEST_F(Conventions, AfterDoubleDashEveryWordIsAFile) {
    const std::string odd = write("-items.tsv", read(items_));
    const process_result want = table({items_});
    const process_result r = run_process("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -- -items.tsv", "sh",
                                                     dir_, QUORVEL_TABLE_BINARY});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want.out);
}

// Refusals of the new spellings: status 1, the message, then the usage.
TEST_F(Conventions, DoubleDashRefusals) {
    const struct {
        std::vector<std::string> args;
        const char *first_line;
    } cases[] = {
        {{"--diff=3", "4"}, "quorvel-table: --diff=3: its values follow it as separate words, not after =\n"},
        {{"--classic=yes"}, "quorvel-table: --classic=yes takes no value\n"},
        {{"--sig"}, "quorvel-table: --sig needs a significance\n"},
        {{"--sgi=0.05"}, "quorvel-table: unknown option \"--sgi=0.05\"\n"},
        {{"---sig", "0.05"}, "quorvel-table: unknown option \"---sig\"\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {items_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const process_result r = table(args);
        EXPECT_EQ(r.status, 1) << c.first_line;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.first_line);
    }
}

uint32_t le16(const std::string &s, size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// -o FILE.gz: gzip (an independent reader) gives the plain table back, and
// the file is bgzip's: members that each state their size in a BC field,
// of at most 64 KiB, the last the 28-byte end-of-file block.
TEST_F(Conventions, GzOutputIsBgzip) {
    std::string big = "id\tx\ty\n";
    for (int i = 0; i < 40000; i++)
        big += "gene" + std::to_string(i) + "\t" + std::to_string(i % 97) + "\t" + std::to_string(i % 89) + "\n";
    const std::string input = write("big.tsv", big);
    const process_result plain = table({"-sig", "0.01", input});
    ASSERT_EQ(plain.status, 0);
    const std::string gz = dir_ + "/out.tsv.gz";
    const process_result r = table({"-sig", "0.01", "-threads", "3", "-o", gz, input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, plain.err);
    const process_result unpacked = run_process("/bin/sh", {"-c", "gzip -dc < \"$1\"", "sh", gz});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, plain.out);
    ASSERT_GT(plain.out.size(), 3u * 65536) << "the table should need several blocks";

    const std::string bytes = read(gz);
    size_t at = 0, members = 0, last = 0;
    while (at + 18 <= bytes.size()) {
        ASSERT_EQ(bytes.compare(at, 4, "\x1f\x8b\x08\x04", 4), 0) << "member " << members;
        ASSERT_EQ(le16(bytes, at + 10), 6u);
        ASSERT_EQ(bytes.compare(at + 12, 2, "BC"), 0);
        const size_t size = le16(bytes, at + 16) + 1;
        ASSERT_LE(size, 65536u);
        last = at;
        at += size;
        members++;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_GE(members, 3u);
    const unsigned char eof[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                   2, 0, 0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes.substr(last), std::string(reinterpret_cast<const char *>(eof), 28));
}

// -summary NAME_mqc.tsv: the run's row as MultiQC's custom content; the
// figures are the run's own (4 items, c left out, the calls of -fdr).
TEST_F(Conventions, SummaryForMultiQC) {
    const std::string file = dir_ + "/runA_mqc.tsv";
    const process_result r = table({"-fdr", "0.5", "-diff", "3", "4", "-summary", file, items_});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string want =
        "# id: 'quorvel'\n"
        "# section_name: 'quorvel'\n"
        "# description: 'quorvel-table runs: the library sizes and how they were taken, the items, "
        "those left out of the correction and the calls.'\n"
        "# plot_type: 'table'\n"
        "# pconfig:\n"
        "#     id: 'quorvel_runs'\n"
        "#     namespace: 'quorvel'\n"
        "Sample\tn1\tn2\tsizes\tnormalisation\tsize1\tsize2\ttest\tdispersion\titems\tleft_out\t"
        "calls_by\tup\tdown\n"
        "runA\t3\t4\tfrom -diff\ttotal\t3\t4\tpredictive\tNA\t4\t1\t-fdr 0.5\t";
    const std::string got = read(file);
    ASSERT_EQ(got.substr(0, want.size()), want);
    // The calls' counts as the summary line on standard error states them.
    const size_t calls = r.err.rfind("-fdr 0.5: ");
    ASSERT_NE(calls, std::string::npos) << r.err;
    int up = -1, down = -1;
    ASSERT_EQ(std::sscanf(r.err.c_str() + calls, "-fdr 0.5: %d up, %d down", &up, &down), 2);
    EXPECT_EQ(got.substr(want.size()), std::to_string(up) + "\t" + std::to_string(down) + "\n");
    // The test and its dispersion (-bcv 0.5: 0.25).
    ASSERT_EQ(table({"-bcv", "0.5", "-diff", "3", "4", "-summary", file, items_}).status, 0);
    EXPECT_NE(read(file).find("\tnegative binomial\t0.25\t4\t"), std::string::npos) << read(file);
    // A failed run leaves no summary.
    const std::string none = dir_ + "/none_mqc.tsv";
    EXPECT_EQ(table({"-summary", none, dir_ + "/missing.tsv"}).status, 1);
    EXPECT_NE(access(none.c_str(), F_OK), 0);
}

}  // namespace
