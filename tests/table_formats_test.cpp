// quorvel-table on the files users' pipelines write: each fixture in
// tests/data/formats holds the items of three.tsv (the three-column table)
// in another format, and must give its table byte for byte; each mistake
// gets its message, status 1 and nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/decompress.h"
#include "run_process.h"

namespace {

const std::string kDir = QUORVEL_TEST_DATA "/formats/";

process_result table(std::vector<std::string> args) {
    for (std::string &a : args)
        if (a.rfind("@", 0) == 0) a = kDir + a.substr(1);  // "@name": a fixture
    args.insert(args.begin(), {"-diff", "1", "1", "-sig", "0.05"});
    return run_process(QUORVEL_TABLE_BINARY, args);
}

struct format_case {
    const char *name;
    std::vector<std::string> args;
    std::string notices;  // standard error before the sizes line
};

void PrintTo(const format_case &c, std::ostream *os) { *os << c.name; }

class Formats : public ::testing::TestWithParam<format_case> {};

TEST_P(Formats, GiveTheThreeColumnTable) {
    const process_result want = table({"@three.tsv"});
    ASSERT_EQ(want.status, 0);
    ASSERT_EQ(want.out.substr(0, 3), "id\t");
    const format_case &c = GetParam();
    for (const std::string &a : c.args)
        if (!gzip_supported() && (a.find(".gz") != std::string::npos || a.find(".bgz") != std::string::npos))
            GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    const process_result got = table(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, c.notices + "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n");
}

std::string header(const std::string &file, int line, const std::string &fields) {
    return "quorvel-table: " + kDir + file + ":" + std::to_string(line) +
           ": taken as the header: " + fields + "\n";
}

INSTANTIATE_TEST_SUITE_P(Files, Formats, ::testing::Values(
    format_case{"FeatureCounts", {"-columns", "ctrl.bam,treat.bam", "@featurecounts.txt"},
                header("featurecounts.txt", 2,
                       "Geneid, Chr, Start, End, Strand, Length, ctrl.bam, treat.bam, other.bam")},
    format_case{"FeatureCountsByNumber", {"-columns", "7,8", "-id", "Geneid", "@featurecounts.txt"},
                header("featurecounts.txt", 2,
                       "Geneid, Chr, Start, End, Strand, Length, ctrl.bam, treat.bam, other.bam")},
    format_case{"RWriteTable", {"-columns", "ctrl,treat", "@r_write_table.tsv"},
                header("r_write_table.tsv", 1, "ctrl, treat, other")},
    format_case{"RWriteCsvWithCrlf", {"-columns", "ctrl,treat", "@r_write_csv.csv"},
                header("r_write_csv.csv", 1, ", ctrl, treat, other")},
    format_case{"ManyLibraries", {"-columns", "ctrl,treat", "@matrix.tsv"},
                header("matrix.tsv", 1, "gene, s1, ctrl, s3, treat")},
    format_case{"ManyLibrariesByNumber", {"-columns", "3,5", "@matrix.tsv"},
                header("matrix.tsv", 1, "gene, s1, ctrl, s3, treat")},
    format_case{"Csv", {"@counts.csv"}, header("counts.csv", 1, "id, lib1, lib2")},
    format_case{"HtseqPair", {"-join", "@htseq_ctrl.txt", "@htseq_treat.txt"},
                "quorvel-table: " + kDir + "htseq_ctrl.txt: left out 5 summary lines "
                "(identifiers starting with __)\n"
                "quorvel-table: " + kDir + "htseq_treat.txt: left out 5 summary lines "
                "(identifiers starting with __)\n"},
    format_case{"Gzip", {"@three.tsv.gz"}, header("three.tsv.gz", 1, "id, lib1, lib2")},
    format_case{"Bgzip", {"@three.tsv.bgz"}, header("three.tsv.bgz", 1, "id, lib1, lib2")},
    format_case{"ByteOrderMark", {"@bom.tsv"}, header("bom.tsv", 1, "id, lib1, lib2")},
    format_case{"Crlf", {"@crlf.tsv"}, header("crlf.tsv", 1, "id, lib1, lib2")}));

// gzip is recognised by its content, on standard input too.
TEST(FormatsStdin, GzipByContent) {
    if (!gzip_supported()) GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    const process_result want = table({"@three.tsv"});
    const process_result got = run_process(
        "/bin/sh", {"-c", std::string("exec ") + QUORVEL_TABLE_BINARY +
                              " -diff 1 1 -sig 0.05 < " + kDir + "three.tsv.bgz"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
}

// An identifier in one file only counts as 0 in the other with
// -join-missing zero: geneE (7 in library 1) then has y = 0.
TEST(FormatsJoin, MissingAsZero) {
    const process_result r =
        table({"-join", "@htseq_ctrl.txt", "@htseq_treat_short.txt", "-join-missing", "zero"});
    EXPECT_EQ(r.status, 0);
    const size_t at = r.out.find("\ngeneE\t");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + 1, 11), "geneE\t7\t0\t0");
}

struct mistake {
    const char *name;
    std::vector<std::string> args;
    std::string err;
};
void PrintTo(const mistake &c, std::ostream *os) { *os << c.name; }
class FormatMistakes : public ::testing::TestWithParam<mistake> {};

TEST_P(FormatMistakes, AreNamedAndNothingIsWritten) {
    const mistake &c = GetParam();
    const process_result r = table(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatMistakes, ::testing::Values(
    mistake{"UnknownColumn", {"-columns", "ctrl,nosuch", "@matrix.tsv"},
            "quorvel-table: " + kDir + "matrix.tsv:1: no column named \"nosuch\" in the header "
            "(gene, s1, ctrl, s3, treat)\n"},
    mistake{"ColumnBeyondTheLine", {"-columns", "3,6", "@matrix.tsv"},
            "quorvel-table: " + kDir + "matrix.tsv:1: there is no column 6 (the lines have 5 "
            "fields)\n"},
    mistake{"ColumnWithoutCounts", {"-columns", "Chr,treat.bam", "@featurecounts.txt"},
            "quorvel-table: " + kDir + "featurecounts.txt:3: count \"chr1;chr1\" in column "
            "\"Chr\" is not a whole number from 0 to 2147483647\n"},
    mistake{"MatrixWithoutColumns", {"@featurecounts.txt"},
            "quorvel-table: " + kDir + "featurecounts.txt:2: tab-separated lines of 9 fields: "
            "choose the two libraries with -columns A,B\n"},
    mistake{"JoinWithIdInOneFile", {"-join", "@htseq_ctrl.txt", "@htseq_treat_short.txt"},
            "quorvel-table: " + kDir + "htseq_treat_short.txt: no line for \"geneE\" (" + kDir +
            "htseq_ctrl.txt:5); -join-missing zero counts it as 0\n"},
    mistake{"CrOnlyLineEnds", {"@cr_only.tsv"},
            "quorvel-table: " + kDir + "cr_only.tsv: its lines end in CR alone (old Mac line "
            "ends); convert them first, for example with tr '\\r' '\\n'\n"}));

// A quoted identifier that holds a tab would split its output row.
TEST(FormatMistakesStdin, TabInAQuotedIdentifier) {
    const process_result r =
        run_process(QUORVEL_TABLE_BINARY, {"-csv"}, 60, "id,a,b\n\"g\t1\",1,2\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quorvel-table: standard input:2: identifier \"g\t1\" holds a tab, which "
                     "the output cannot carry\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
