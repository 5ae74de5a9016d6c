// quorvel-table -groups over per-sample files (-join of one file a
// library) and the files a groups run writes besides its table (-o
// FILE.gz, -summary), as a child process. The 3 vs 3 reference case of
// tests/data/dispersion split into six htseq-count-like files must give the
// bytes of the count matrix; the summary row carries edgeR's common size
// and dispersion for that case (three_three.meta) to ten digits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

const std::string kData = std::string(QUORVEL_TEST_DATA) + "/dispersion/";

class GroupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-groups-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The matrix (id and six libraries) and one file a library.
        std::ifstream in(kData + "three_three.tsv");
        std::vector<std::string> files(6);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream s(line);
            for (std::string w; std::getline(s, w, '\t');) f.push_back(w);
            for (int k = 0; k < 7; k++) matrix_ += f[k] + (k < 6 ? "\t" : "\n");
            for (int k = 0; k < 6; k++) files[k] += f[0] + "\t" + f[k + 1] + "\n";
        }
        const char *names[] = {"a1.txt", "a2.txt", "a3.txt", "b4.txt", "b5.txt", "b6.txt"};
        for (int k = 0; k < 6; k++) sample_.push_back(write(names[k], files[k]));
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    process_result table(std::vector<std::string> args, const std::string &input = "") {
        return run_process(QUORVEL_TABLE_BINARY, args, 60, input);
    }
    std::vector<std::string> joined(std::vector<std::string> args) {
        args.push_back("-join");
        args.insert(args.end(), sample_.begin(), sample_.end());
        return args;
    }
    std::string dir_, matrix_;
    std::vector<std::string> sample_;
};

// By number, by the file's name and by its path; the table's bytes are the
// matrix's, and standard error names each file's library.
TEST_F(GroupFiles, JoinedSamplesGiveTheMatrixBytes) {
    const process_result m = table({"-groups", "a1,a2,a3", "b4,b5,b6", "-fdr", "0.05", "-"}, matrix_);
    ASSERT_EQ(m.status, 0) << m.err;
    for (const std::vector<std::string> &g :
         {std::vector<std::string>{"1,2,3", "4,5,6"}, std::vector<std::string>{"a1.txt,2,a3.txt", "b4.txt,5,6"},
          std::vector<std::string>{sample_[0] + "," + sample_[1] + ",3", "4,5," + sample_[5]}}) {
        const process_result j = table(joined({"-groups", g[0], g[1], "-fdr", "0.05"}));
        ASSERT_EQ(j.status, 0) << j.err;
        EXPECT_EQ(j.out, m.out) << g[0];
        std::string shown;
        for (int k = 0; k < 6; k++)
            shown += std::string(k == 0 ? "group 1: " : k == 3 ? "; group 2: " : "; ") + "file " +
                     std::to_string(k + 1) + ", " + sample_[k];
        EXPECT_NE(j.err.find("quorvel-table: -join: " + shown + "\n"), std::string::npos) << j.err;
        EXPECT_NE(j.err.find("quorvel-table: " + sample_[5] + ":1: taken as the header: id, b6\n"),
                  std::string::npos)
            << j.err;
    }
}

TEST_F(GroupFiles, Refusals) {
    struct row {
        std::vector<std::string> args;
        std::string err;
    };
    const row rows[] = {
        {joined({"-groups", "1,2,3", "4,5,b7.txt"}),
         "quorvel-table: -groups: \"b7.txt\" is not one of the -join files (" + sample_[0] + ", " +
             sample_[1] + ", " + sample_[2] + ", " + sample_[3] + ", " + sample_[4] + ", " + sample_[5] +
             "), by name or number\n"},
        {joined({"-groups", "1,2,3", "4,5,7"}), ""},  // 7 files are not given
        {joined({"-groups", "1,2,3", "3,5,6"}), "quorvel-table: -groups: file 3, " + sample_[2] + " is in both groups\n"},
        {joined({"-groups", "1,2,a1.txt", "4,5,6"}),
         "quorvel-table: -groups: file 1, " + sample_[0] + " is named twice in one group\n"},
    };
    for (const row &k : rows) {
        const process_result r = table(k.args);
        EXPECT_EQ(r.status, 1) << k.args[2];
        EXPECT_EQ(r.out, "");
        if (!k.err.empty()) EXPECT_EQ(r.err, k.err);
        else EXPECT_NE(r.err.find("\"7\" is not one of the -join files"), std::string::npos) << r.err;
    }
    // -columns with per-sample files: one count column for all of them.
    const process_result c = table(joined({"-groups", "1,2,3", "4,5,6", "-columns", "2,3"}));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err.substr(0, c.err.find('\n')),
              "quorvel-table: -columns: \"2,3\" is not the count column of the -join files, as C (one "
              "for all of them)");
}

// -o FILE.gz is bgzip and -summary is written, as in the two-library run.
TEST_F(GroupFiles, WritesCompressedTableAndSummary) {
    const std::string gz = dir_ + "/t.tsv.gz", summary = dir_ + "/three_mqc.tsv";
    const process_result r =
        table({"-groups", "a1,a2,a3", "b4,b5,b6", "-fdr", "0.05", "-o", gz, "-summary", summary, "-"}, matrix_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const process_result plain = table({"-groups", "a1,a2,a3", "b4,b5,b6", "-fdr", "0.05", "-"}, matrix_);
    const process_result unpacked = run_process("/bin/gzip", {"-dc", gz});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, plain.out);
    std::ifstream in(gz, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), std::string("\x1f\x8b\x08\x04", 4));  // FEXTRA: BGZF's block size
    std::ifstream s(summary);
    std::stringstream text;
    text << s.rdbuf();
    const size_t table_start = text.str().find("Sample\t");
    ASSERT_NE(table_start, std::string::npos) << text.str();
    EXPECT_EQ(text.str().substr(table_start),
              "Sample\tn1\tn2\tsizes\tnormalisation\tsize1\tsize2\ttest\tdispersion\titems\tleft_out\t"
              "calls_by\tup\tdown\n"
              "three\tNA\tNA\tgroups\ttotal\t42161.85303\t42161.85303\tnegative binomial\t0.1084140675\t300\t6\t"
              "-fdr 0.05\t0\t1\n");
}

}  // namespace
