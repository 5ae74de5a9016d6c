// quorvel-table on the files users' pipelines write: each fixture in
// tests/data/formats holds the items of three.tsv (the three-column table)
// in another format, and must give its table byte for byte; each mistake
// gets its message, status 1 and nothing on standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "input/decompress.h"
#include "run_process.h"
#include "table_usage.h"

namespace {

// QUORVEL_TEST_DATA has to be a string literal, since it is joined to "/formats/" at compile time.
// The closing slash matters: table() and the notice helpers append a file name directly. The
// program prints the path as it was given, so both the arguments and the expected messages must be
// built from this one constant.
const std::string kDir = QUORVEL_TEST_DATA "/formats/";

// Takes its arguments by value because it edits them: names that start with @ become fixture
// paths, and -sig 0.05 goes in front. For example {"-columns", "3,5", "@matrix.tsv"} runs as -sig
// 0.05 -columns 3,5 followed by the full path of matrix.tsv. Reference and case both come through
// here, so they share one significance and their tables can be compared byte for byte.
process_result table(std::vector<std::string> args) {
    // rfind with position 0 tests the start of the word alone, so an @ further inside an argument
    // is left as it is.
    for (std::string &a : args)
        if (a.rfind("@", 0) == 0) a = kDir + a.substr(1);  // "@name": a fixture
    args.insert(args.begin(), {"-sig", "0.05"});
    return run_process(QUORVEL_TABLE_BINARY, args);
}

// One input format: the arguments that read it, passed through table(), and the exact notices it
// causes. The notices must stand in the order in which the program writes them, as the whole of
// standard error is compared as one string.
struct format_case {
    const char *name;
    std::vector<std::string> args;
    std::string notices;  // standard error before the sizes line
};

// gtest finds this overload by the type of its argument and uses it to show the parameter of a
// failed case. Without it the struct would be printed as raw bytes.
void PrintTo(const format_case &c, std::ostream *os) { *os << c.name; }

// Holds no state: the cases only read fixtures, so they can run in any order.
class Formats : public ::testing::TestWithParam<format_case> {};

// Runs three.tsv first and uses its output as the expected table, so no statistics are written
// down here. A change in how the program computes its figures moves both sides alike; a change in
// how a format is read moves one.
TEST_P(Formats, GiveTheThreeColumnTable) {
    const process_result want = table({"@three.tsv"});
    ASSERT_EQ(want.status, 0);
    // Guards the comparison below: if the reference run printed nothing, two empty outputs would
    // count as equal.
    ASSERT_EQ(want.out.substr(0, 3), "id\t");
    const format_case &c = GetParam();
    // Looks at the arguments' names to tell whether a case needs zlib. Both endings are searched
    // for because ".bgz" does not contain ".gz". GTEST_SKIP returns from the test, so the case's
    // own run is not started.
    for (const std::string &a : c.args)
        if (!gzip_supported() && (a.find(".gz") != std::string::npos || a.find(".bgz") != std::string::npos))
            GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    const process_result got = table(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
    // The summary, the last line, is three.tsv's too.
    const std::string summary = want.err.substr(want.err.rfind('\n', want.err.size() - 2) + 1);
    // Compares standard error in full: the case's notices, the sizes line, then the reference's
    // summary line. The sizes are the sums of the two count columns: 5 + 10 + 0 + 100 + 7 = 122
    // and 12 + 2 + 0 + 140 + 3 = 157. A column wrongly chosen or a summary line counted as an item
    // would show here as well as in the table.
    EXPECT_EQ(got.err, c.notices + "quorvel-table: library sizes n1 = 122, n2 = 157 (column totals)\n" +
                           summary);
}

std::string header(const std::string &file, int line, const std::string &fields) {
    return "quorvel-table: " + kDir + file + ":" + std::to_string(line) +
           ": taken as the header: " + fields + "\n";
}

// The expected notice for a file that starts without a header. The line is that of the first real
// item: in a STAR file the four N_ lines come before it, so the cases pass 5, not 1.
std::string item(const std::string &file, int line, const std::string &fields) {
    return "quorvel-table: " + kDir + file + ":" + std::to_string(line) +
           ": taken as an item, not a header (-header makes it one): " + fields + "\n";
}

// The expected notice of which columns became the two libraries; the caller writes the choice out
// in full. It appears for columns chosen with -columns, and also without that option when a second
// file's header names the same columns in another order, as in HeadersInAnotherOrder.
std::string columns(const std::string &file, const std::string &libraries) {
    return "quorvel-table: " + kDir + file + ": " + libraries + "\n";
}

// The notice of the summary lines left out: the five names, or those given.
std::string summary(const std::string &file, int lines,
                    const std::string &names = "__no_feature, __ambiguous, __too_low_aQual, "
                                               "__not_aligned, __alignment_not_unique") {
    // The default names go with a count of 5. A caller that expects another count must pass the
    // matching names too, as summary("htseq_treat_short.txt", 1, "__no_feature") does, which also
    // takes the singular "line".
    return "quorvel-table: " + kDir + file + ": left out " + std::to_string(lines) +
           " htseq-count summary line" + (lines == 1 ? "" : "s") + " (" + names + ")\n";
}

// The expected notice for a joined file whose count column was chosen with -columns. Under -join a
// file gives one library, so a single column is named here, where columns() names one for both
// libraries.
std::string counts(const std::string &file, const std::string &column) {
    return "quorvel-table: " + kDir + file + ": counts: " + column + "\n";
}

// The count and the names are fixed, because STAR puts the same four lines at the top of its
// ReadsPerGene.out.tab.
std::string star_summary(const std::string &file) {
    return "quorvel-table: " + kDir + file + ": left out 4 STAR summary lines (N_unmapped, "
           "N_multimapping, N_noFeature, N_ambiguous)\n";
}

// Shared by the cases that choose ctrl.bam and treat.bam by name and by number, as both must give
// the same notices. It holds two lines, header first, and ColumnsRepeatsAndFilledIdentifiers cuts
// the first one out, so that order must stay. It is built at start-up from kDir, which therefore
// has to be defined above it in this file.
const std::string kFeatureCountsHeader =
    header("featurecounts.txt", 2,
           "Geneid, Chr, Start, End, Strand, Length, ctrl.bam, treat.bam, other.bam") +
    columns("featurecounts.txt", "library 1: column 7, ctrl.bam; library 2: column 8, treat.bam");

// Every case here must come out as three.tsv's table, so a new fixture has to hold the same items
// in the same order with the same counts. No name generator is passed, so gtest numbers the cases
// and a failure shows the name through PrintTo.
INSTANTIATE_TEST_SUITE_P(Files, Formats, ::testing::Values(
    format_case{"FeatureCounts", {"-columns", "ctrl.bam,treat.bam", "@featurecounts.txt"},
                kFeatureCountsHeader},
    format_case{"FeatureCountsByNumber", {"-columns", "7,8", "-id", "Geneid", "@featurecounts.txt"},
                kFeatureCountsHeader},
    format_case{"RWriteTable", {"-columns", "ctrl,treat", "@r_write_table.tsv"},
                header("r_write_table.tsv", 1, "ctrl, treat, other") +
                    columns("r_write_table.tsv", "library 1: column 2, ctrl; library 2: column 3, treat")},
    format_case{"RWriteCsvWithCrlf", {"-columns", "ctrl,treat", "@r_write_csv.csv"},
                header("r_write_csv.csv", 1, ", ctrl, treat, other") +
                    columns("r_write_csv.csv", "library 1: column 2, ctrl; library 2: column 3, treat")},
    format_case{"ManyLibraries", {"-columns", "ctrl,treat", "@matrix.tsv"},
                header("matrix.tsv", 1, "gene, s1, ctrl, s3, treat") +
                    columns("matrix.tsv", "library 1: column 3, ctrl; library 2: column 5, treat")},
    format_case{"ManyLibrariesByNumber", {"-columns", "3,5", "@matrix.tsv"},
                header("matrix.tsv", 1, "gene, s1, ctrl, s3, treat") +
                    columns("matrix.tsv", "library 1: column 3, ctrl; library 2: column 5, treat")},
    format_case{"Csv", {"@counts.csv"}, header("counts.csv", 1, "id, lib1, lib2")},
    format_case{"HtseqPair", {"-join", "@htseq_ctrl.txt", "@htseq_treat.txt"},
                item("htseq_ctrl.txt", 1, "geneA, 5") + summary("htseq_ctrl.txt", 5) +
                    item("htseq_treat.txt", 1, "geneE, 3") + summary("htseq_treat.txt", 5)},
    format_case{"Gzip", {"@three.tsv.gz"}, header("three.tsv.gz", 1, "id, lib1, lib2")},
    format_case{"Bgzip", {"@three.tsv.bgz"}, header("three.tsv.bgz", 1, "id, lib1, lib2")},
    // cut where a block ends: its end-of-file block is missing
    format_case{"BgzipWithoutItsEnd", {"@three_cut.tsv.bgz"},
                "quorvel-table: " + kDir + "three_cut.tsv.bgz: warning: the bgzip data end without "
                "bgzip's end-of-file block: the file may be truncated (a killed bgzip, an "
                "interrupted copy): compare it with its source, or compress it again\n" +
                    header("three_cut.tsv.bgz", 1, "id, lib1, lib2")},
    // comma-separated by its name, through gzip
    format_case{"CsvGzip", {"@counts.csv.gz"}, header("counts.csv.gz", 1, "id, lib1, lib2")},
    format_case{"ByteOrderMark", {"@bom.tsv"}, header("bom.tsv", 1, "id, lib1, lib2")},
    format_case{"Crlf", {"@crlf.tsv"}, header("crlf.tsv", 1, "id, lib1, lib2")},
    // paste | cut of two htseq-count files keeps their summary lines
    format_case{"SummaryLinesInATable", {"@three_with_summary.tsv"},
                header("three_with_summary.tsv", 1, "id, lib1, lib2") +
                    summary("three_with_summary.tsv", 5)},
    // STAR's ReadsPerGene.out.tab of two samples pasted: the second strand
    // of each, the four N_ lines at the top left out (and the notice shows
    // the first item after them)
    format_case{"StarPasted", {"-columns", "4,8", "@star_pasted.tab"},
                item("star_pasted.tab", 5, "geneA, 6, 1, 5, geneA, 13, 1, 12") +
                    columns("star_pasted.tab", "library 1: column 4; library 2: column 8") +
                    "quorvel-table: " + kDir + "star_pasted.tab: left out 4 STAR summary lines "
                    "(N_unmapped, N_multimapping, N_noFeature, N_ambiguous)\n"},
    // whole names before sums: WT+dox and CD4+ are columns of their own
    format_case{"PlusInNames", {"-columns", "WT+dox,KO", "@plus_names.tsv"},
                header("plus_names.tsv", 1, "gene, WT+dox, KO, CD4+, CD8+") +
                    columns("plus_names.tsv", "library 1: column 2, WT+dox; library 2: column 3, KO")},
    format_case{"PlusEndingNames", {"-columns", "CD4+,CD8+", "@plus_names.tsv"},
                header("plus_names.tsv", 1, "gene, WT+dox, KO, CD4+, CD8+") +
                    columns("plus_names.tsv", "library 1: column 4, CD4+; library 2: column 5, CD8+")},
    format_case{"QuotedNames", {"-columns", "\"CD4+\",\"CD8+\"", "@plus_names.tsv"},
                header("plus_names.tsv", 1, "gene, WT+dox, KO, CD4+, CD8+") +
                    columns("plus_names.tsv", "library 1: column 4, CD4+; library 2: column 5, CD8+")},
    // per-sample files of several columns joined, the count column chosen
    format_case{"StarJoinedSecondStrand", {"-columns", "4", "-join", "@star_ctrl.tab", "@star_treat.tab"},
                item("star_ctrl.tab", 5, "geneA, 6, 1, 5") +
                    counts("star_ctrl.tab", "column 4") + star_summary("star_ctrl.tab") +
                    item("star_treat.tab", 5, "geneA, 13, 1, 12") +
                    counts("star_treat.tab", "column 4") + star_summary("star_treat.tab")},
    format_case{"SalmonWithKallisto", {"-round", "-columns", "NumReads,est_counts", "-join",
                                       "@salmon_ctrl.sf", "@kallisto_treat.tsv"},
                header("salmon_ctrl.sf", 1, "Name, Length, EffectiveLength, TPM, NumReads") +
                    counts("salmon_ctrl.sf", "column 5, NumReads") +
                    header("kallisto_treat.tsv", 1, "target_id, length, eff_length, est_counts, tpm") +
                    counts("kallisto_treat.tsv", "column 4, est_counts")},
    format_case{"RsemWithKallisto", {"-round", "-columns", "expected_count,est_counts", "-join",
                                     "@rsem_ctrl.genes.results", "@kallisto_treat.tsv"},
                header("rsem_ctrl.genes.results", 1,
                       "gene_id, transcript_id(s), length, effective_length, expected_count, TPM, FPKM") +
                    counts("rsem_ctrl.genes.results", "column 5, expected_count") +
                    header("kallisto_treat.tsv", 1, "target_id, length, eff_length, est_counts, tpm") +
                    counts("kallisto_treat.tsv", "column 4, est_counts")},
    // two files whose headers name the same columns in another order
    format_case{"HeadersInAnotherOrder", {"@header_lib1_lib2.tsv", "@header_lib2_lib1.tsv"},
                header("header_lib1_lib2.tsv", 1, "id, lib1, lib2") +
                    header("header_lib2_lib1.tsv", 1, "id, lib2, lib1") +
                    columns("header_lib2_lib1.tsv", "library 1: column 3, lib1; library 2: column 2, lib2")},
    format_case{"PandasFloats", {"@pandas_floats.csv"}, header("pandas_floats.csv", 1, "id, lib1, lib2")},
    // 9.5, 2.5 and 100.5 round to even: 10, 2 and 100
    format_case{"RoundedEstimates", {"-round", "@estimated.tsv"}, header("estimated.tsv", 1, "id, lib1, lib2")},
    format_case{"RWriteTableSpaces", {"-sep", " ", "-columns", "ctrl,treat", "@r_write_table_space.txt"},
                header("r_write_table_space.txt", 1, "ctrl, treat, other") +
                    columns("r_write_table_space.txt", "library 1: column 2, ctrl; library 2: column 3, treat")},
    format_case{"RWriteCsv2", {"-sep", ";", "-columns", "ctrl,treat", "@r_write_csv2.csv"},
                header("r_write_csv2.csv", 1, ", ctrl, treat, other") +
                    columns("r_write_csv2.csv", "library 1: column 2, ctrl; library 2: column 3, treat")},
    format_case{"ReplicatesSummed", {"-columns", "ctrl_1+ctrl_2,treat_1+treat_2", "@replicates.tsv"},
                header("replicates.tsv", 1, "gene, ctrl_1, treat_1, ctrl_2, treat_2") +
                    columns("replicates.tsv", "library 1: columns 2 + 4, ctrl_1 + ctrl_2; library 2: "
                                              "columns 3 + 5, treat_1 + treat_2")},
    format_case{"FeatureCountsByFileName", {"-columns", "ctrl.bam,treat.bam", "@featurecounts_paths.txt"},
                header("featurecounts_paths.txt", 2,
                       "Geneid, Chr, Start, End, Strand, Length, /data/run42/ctrl.bam, "
                       "/data/run42/treat.bam, /data/run42/other.bam") +
                    columns("featurecounts_paths.txt", "library 1: column 7, /data/run42/ctrl.bam; "
                                                       "library 2: column 8, /data/run42/treat.bam")}));

// Standard error without its last line, the summary of a run that succeeded
// (its items, those left out and the calls), which these cases do not decide.
std::string without_summary(const std::string &err) {
    // The search starts at size() - 2 to step over the newline that ends the text. In "a\nb\n", of
    // 4 characters, it starts at 2, finds the newline at 1, and the last line begins at 2. If
    // there is one line only, rfind gives npos and adding 1 wraps to 0, so the whole text is taken
    // as the summary.
    const size_t last = err.rfind('\n', err.size() - 2) + 1;
    // These two checks make sure that the line about to be cut off really is the summary. Without
    // them a run that printed no summary would lose its last notice instead, and the failure would
    // point at the wrong thing. The 15 is the length of "quorvel-table: ".
    EXPECT_EQ(err.compare(last, 15, "quorvel-table: "), 0) << err;
    EXPECT_NE(err.find(" left out of the correction (", last), std::string::npos) << err;
    return err.substr(0, last);
}

// What the notices say of columns that look wrong, repeated identifiers
// and identifiers filled in; and -keep's columns in the output.
TEST(FormatNotices, ColumnsRepeatsAndFilledIdentifiers) {
    // Column 6 is an annotation column, but its values are whole numbers, so the run goes ahead
    // with a warning and status 0. Five items of Length 700 give the library size of 3500 expected
    // below.
    const process_result length = table({"-columns", "6,7", "@featurecounts.txt"});
    EXPECT_EQ(length.status, 0);
    // Up to its first newline, the shared constant is the header notice; its second line names
    // other columns than this run chooses, so that one is built anew.
    EXPECT_EQ(without_summary(length.err), kFeatureCountsHeader.substr(0, kFeatureCountsHeader.find('\n') + 1) +
                              columns("featurecounts.txt",
                                      "library 1: column 6, Length; library 2: column 7, ctrl.bam") +
                              "quorvel-table: " + kDir + "featurecounts.txt: warning: library 1's "
                              "column 6 is named Length, as featureCounts names an annotation "
                              "column, not counts\n"
                              "quorvel-table: library sizes n1 = 3500, n2 = 122 (column totals)\n");
    const process_result repeated =
        run_process(QUORVEL_TABLE_BINARY, {"-no-header"}, 60, "a\t1\t2\nb\t1\t1\na\t3\t3\nb\t1\t1\n");
    EXPECT_EQ(repeated.status, 0);
    EXPECT_EQ(without_summary(repeated.err),
              "quorvel-table: standard input:1: taken as an item (-no-header): a, 1, 2\n"
              "quorvel-table: warning: 2 items repeat an earlier item's identifier, "
                            "the first \"a\" (standard input:3, first on standard input:1)\n"
                            "quorvel-table: library sizes n1 = 6, n2 = 7 (column totals)\n");
    // Here the shorter file comes first, so the filled 0 falls in library 1: its size is 154,
    // which is 157 without geneE's 3. FormatsJoin.MissingAsZero has the files the other way round.
    // The option is also given after the file names, where it must still be accepted.
    const process_result filled =
        table({"-join", "@htseq_treat_short.txt", "@htseq_ctrl.txt", "-join-missing", "zero"});
    EXPECT_EQ(filled.status, 0);
    EXPECT_EQ(without_summary(filled.err), item("htseq_treat_short.txt", 1, "geneA, 12") +
                              summary("htseq_treat_short.txt", 1, "__no_feature") + item("htseq_ctrl.txt", 1, "geneA, 5") +
                              summary("htseq_ctrl.txt", 5) +
                              "quorvel-table: -join-missing zero: 1 identifier of " + kDir +
                              "htseq_ctrl.txt not in " + kDir + "htseq_treat_short.txt counted as 0 "
                              "there\n"
                              "quorvel-table: library sizes n1 = 154, n2 = 122 (column totals)\n");
    // One kept column is given by name and one by number. They must come out right after the
    // identifier in the order asked for, Length before Chr, although Chr comes first in the file.
    const process_result kept =
        table({"-columns", "ctrl.bam,treat.bam", "-keep", "Length,2", "@featurecounts.txt"});
    const process_result want = table({"@three.tsv"});
    EXPECT_EQ(kept.status, 0);
    ASSERT_EQ(want.out.substr(0, 3), "id\t");
    // Builds the expected table from three.tsv's by putting two fields in after the first field of
    // each line. The header "id\tx..." becomes "id\tLength\tChr\tx...", and a row gets "700" and
    // "chr1;chr1", which are the same for every item of the fixture.
    std::string with_columns;
    // tab is the end of the identifier and eol the end of the line. The second piece starts at the
    // tab itself and runs through the newline, so no separator is lost. Each line must end in a
    // newline, since at moves on to eol + 1.
    for (size_t at = 0, row = 0; at < want.out.size(); row++) {
        const size_t tab = want.out.find('\t', at), eol = want.out.find('\n', at);
        with_columns += want.out.substr(at, tab - at) + (row == 0 ? "\tLength\tChr" : "\t700\tchr1;chr1") +
                        want.out.substr(tab, eol + 1 - tab);
        at = eol + 1;
    }
    EXPECT_EQ(kept.out, with_columns);
}

// gzip is recognised by its content, on standard input too.
TEST(FormatsStdin, GzipByContent) {
    if (!gzip_supported()) GTEST_SKIP() << "this build reads no gzip (zlib was not found)";
    const process_result want = table({"@three.tsv"});
    // The shell opens the file, so the program gets no name whose ending could tell it the format.
    // table() is not used here, so -sig 0.05 is written out to match the reference run. With exec
    // the program takes the shell's place, and the status is its own.
    const process_result got = run_process(
        "/bin/sh", {"-c", std::string("exec ") + QUORVEL_TABLE_BINARY +
                              " -sig 0.05 < " + kDir + "three.tsv.bgz"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
}

// Declared ahead of its definition, which stands with the helpers of Rules further down, because
// the FormatsJoin tests use it first.
std::string first_columns(const std::string &out);

// Clone tables keyed by their CDR3 sequence, and htseq-count files whose
// identifiers carry version suffixes in one of them: the rows paired as
// worked out by hand from the fixtures.
TEST(FormatsJoin, ByASequenceColumnAndWithoutVersions) {
    // The identifier column is chosen by name with -id, and the one name given to -columns serves
    // both files, where SalmonWithKallisto gives a name for each. Only the first three output
    // columns are compared, since a join decides identifiers and counts, not the statistics.
    const process_result clones = table({"-id", "aaSeqCDR3", "-columns", "cloneCount", "-join",
                                         "@clones_ctrl.tsv", "@clones_treat.tsv"});
    EXPECT_EQ(clones.status, 0) << clones.err;
    EXPECT_EQ(first_columns(clones.out), "id\tx\ty\nCASSLGQGYEQYF\t100\t140\nCASSPDRGNTEAFF\t10\t2\n"
                                         "CASSYSTGELFF\t7\t3\nCAWSVGQGNTIYF\t5\t12\n");
    // ENSG00000000001.12 in the first file must meet ENSG00000000001 in the second, and the row is
    // printed without the suffix. The same two files without -strip-version are the
    // VersionSuffixes refusal below, so the two tests show both sides of the option.
    const process_result versions =
        table({"-strip-version", "-join", "@htseq_versioned.txt", "@htseq_unversioned.txt"});
    EXPECT_EQ(versions.status, 0) << versions.err;
    EXPECT_EQ(first_columns(versions.out), "id\tx\ty\nENSG00000000001\t5\t12\nENSG00000000002\t10\t2\n"
                                           "ENSG00000000003\t0\t0\nENSG00000000004\t100\t140\n"
                                           "ENSG00000000005\t7\t3\n");
}

// An identifier in one file only counts as 0 in the other with
// -join-missing zero: geneE (7 in library 1) then has y = 0.
TEST(FormatsJoin, MissingAsZero) {
    const process_result r =
        table({"-join", "@htseq_ctrl.txt", "@htseq_treat_short.txt", "-join-missing", "zero"});
    EXPECT_EQ(r.status, 0);
    // The newline before the name and the tab after it tie the match to a whole identifier at the
    // start of a row.
    const size_t at = r.out.find("\ngeneE\t");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The 11 characters are geneE, its counts 7 and 0, and the first character of the fourth
    // column, with the tabs between them. The rest of that column is not checked.
    EXPECT_EQ(r.out.substr(at + 1, 11), "geneE\t7\t0\t0");
    // The sizes show where the zero went: library 2 is 157 - 3 = 154, without geneE's count, while
    // library 1 keeps its 122. The notice about the filled identifier comes after the notices of
    // both files, as it can be made only once both have been read.
    EXPECT_EQ(without_summary(r.err), item("htseq_ctrl.txt", 1, "geneA, 5") + summary("htseq_ctrl.txt", 5) +
                         item("htseq_treat_short.txt", 1, "geneA, 12") +
                         summary("htseq_treat_short.txt", 1, "__no_feature") +
                         "quorvel-table: -join-missing zero: 1 identifier of " + kDir +
                         "htseq_ctrl.txt not in " + kDir + "htseq_treat_short.txt counted as 0 "
                         "there\n"
                         "quorvel-table: library sizes n1 = 122, n2 = 154 (column totals)\n");
}

// A command line that must be refused. err is the whole of standard error, compared exactly, so
// any notice printed before the refusal would fail the case. The arguments go through table(),
// with its @ names and -sig 0.05.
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

// Several cases are a working case above without the option that the message recommends:
// StarJoinWithoutColumns is StarJoinedSecondStrand without -columns 4, and SalmonWithoutRound is
// SalmonWithKallisto without -round. The advice in those messages is thereby shown to work. When a
// message's wording changes, its copy here must change with it, line numbers included.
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
    mistake{"StarJoinWithoutColumns", {"-join", "@star_ctrl.tab", "@star_treat.tab"},
            "quorvel-table: " + kDir + "star_ctrl.tab:1: expected 2 tab-separated fields (identifier, "
            "count), found 4; choose the count column with -columns C (and the identifier's with -id "
            "C): STAR's ReadsPerGene.out.tab counts unstranded in column 2, the first read strand in "
            "3, the second in 4\n"},
    mistake{"SalmonWithoutRound", {"-columns", "NumReads,est_counts", "-join", "@salmon_ctrl.sf",
                                   "@kallisto_treat.tsv"},
            "quorvel-table: " + kDir + "salmon_ctrl.sf:3: count \"9.734\" in column \"NumReads\" is "
            "not a whole number; -round rounds counts to the nearest\n"},
    mistake{"VersionSuffixes", {"-join", "@htseq_versioned.txt", "@htseq_unversioned.txt"},
            "quorvel-table: " + kDir + "htseq_unversioned.txt: no line for \"ENSG00000000001.12\" (" +
            kDir + "htseq_versioned.txt:1); the identifiers differ by a version suffix "
            "(\"ENSG00000000001.12\" in " + kDir + "htseq_versioned.txt, \"ENSG00000000001\" in " +
            kDir + "htseq_unversioned.txt): -strip-version pairs them without it\n"},
    mistake{"FeatureCountsSummary", {"-columns", "ctrl.bam,treat.bam", "@featurecounts.txt",
                                     "@featurecounts.txt.summary"},
            "quorvel-table: " + kDir + "featurecounts.txt.summary:1: this is featureCounts' summary "
            "(Status, Assigned, Unassigned_... lines: reads, not items), not its counts; give the "
            "counts table alone (counts.txt, not counts.txt.summary)\n"},
    mistake{"HeadersThatDiffer", {"@header_lib1_lib2.tsv", "@header_ctrl_treat.tsv"},
            "quorvel-table: " + kDir + "header_ctrl_treat.tsv:1: its header (gene, ctrl, treat) does "
            "not name the columns of the header of " + kDir + "header_lib1_lib2.tsv:1 (id, lib1, "
            "lib2), and files are not read by position where their headers differ: -columns 2,3 "
            "reads every file so, -columns A,B by each file's names\n"},
    mistake{"FractionWithoutRound", {"@estimated.tsv"},
            "quorvel-table: " + kDir + "estimated.tsv:2: count \"4.6\" in column \"lib1\" is not a "
            "whole number; -round rounds counts to the nearest\n"},
    mistake{"SpacesWithoutSep", {"@r_write_table_space.txt"},
            "quorvel-table: " + kDir + "r_write_table_space.txt:1: text after the closing quote of a "
            "field; the line looks space-separated: -sep ' ' reads it\n"},
    mistake{"SemicolonsWithoutSep", {"@r_write_csv2.csv"},
            "quorvel-table: " + kDir + "r_write_csv2.csv:1: text after the closing quote of a field; "
            "the line looks semicolon-separated: -sep ';' reads it\n"},
    mistake{"HtseqFileWithoutJoin", {"@htseq_ctrl.txt"},
            "quorvel-table: " + kDir + "htseq_ctrl.txt:1: expected 3 tab-separated fields, found 2; a "
            "file of identifiers and one count (htseq-count) holds one library: -join FILE1 FILE2 "
            "pairs two of them\n"},
    mistake{"CrOnlyLineEnds", {"@cr_only.tsv"},
            "quorvel-table: " + kDir + "cr_only.tsv: its lines end in CR alone (old Mac line "
            "ends); convert them first, for example with tr '\\r' '\\n'\n"}));

// Standard output appended to an input (or to standard input's file) is
// refused as cat refuses it, and the file is left as it was.
TEST(FormatMistakesStdout, OutputIsAnInput) {
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quorvel-same-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/counts.tsv";
    const std::string text = "id\tctrl\ttreat\ng1\t5\t12\ng2\t10\t2\n";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before any command reads it.
    std::ofstream(file) << text;
    // Opens the file afresh at each call, so every check sees what is on disk after the command
    // that has just run.
    auto contents = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string program = QUORVEL_TABLE_BINARY;
    // All of these use >>, because with > the shell would empty the file before the program
    // started and there would be no input left to protect. In the second case the folder holds no
    // file named other, yet the expected message is the one about the output: that check has to
    // come before the missing file is reported.
    const struct {
        std::string command, err;
    } cases[] = {
        {program + " " + file + " >> " + file,
         "quorvel-table: " + file + ": input file is output file: standard output is this file "
         "itself, and the table would be added to its own input; write it to another file (-o FILE)\n"},
        {program + " -join " + dir + "/other " + file + " >> " + file,
         "quorvel-table: " + file + ": input file is output file: standard output is this file "
         "itself, and the table would be added to its own input; write it to another file (-o FILE)\n"},
        {program + " < " + file + " >> " + file,
         "quorvel-table: standard input: input file is output file: standard output is standard "
         "input itself, and the table would be added to its own input; write it to another file "
         "(-o FILE)\n"},
    };
    // The cases share one file, so each relies on the one before having left it unchanged. The
    // contents are checked after every command, which ties a change to the command that made it.
    for (const auto &c : cases) {
        const process_result r = run_process("/bin/sh", {"-c", "exec " + c.command});
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(contents(), text) << c.command;
    }
    // Into another file it runs.
    const process_result r = run_process("/bin/sh", {"-c", "exec " + program + " " + file + " >> " + dir + "/out"});
    EXPECT_EQ(r.status, 0) << r.err;
    // There is no fixture to clean up here. The checks after mkdtemp are EXPECTs, which go on
    // after a failure, so this line is still reached when one of them fails.
    run_process("/bin/rm", {"-rf", dir});
}

// A quoted identifier that holds a tab would split its output row.
TEST(FormatMistakesStdin, TabInAQuotedIdentifier) {
    // Standard input has no name that could mark it as comma-separated, hence -csv. Within such a
    // line the tab is ordinary data, so the reader accepts the field, and the refusal comes from
    // the tab-separated output. The message repeats the identifier with its tab as it is.
    const process_result r =
        run_process(QUORVEL_TABLE_BINARY, {"-csv"}, 60, "id,a,b\n\"g\t1\",1,2\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quorvel-table: standard input:2: identifier \"g\t1\" holds a tab, which "
                     "the output cannot carry\n");
    EXPECT_EQ(r.status, 1);
}

// The rules of -join and of the readers, on small files written for each
// case: what a rule decides shows in the identifiers and counts of the rows
// (the first three columns) or in the refusal, worked out by hand.
struct rule_case {
    const char *name;
    // Written to the case's folder under these names before the run. The names can matter: b.csv
    // is read as comma-separated because of its ending. Left empty by the cases that feed standard
    // input.
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> args;  // "@name": a file of the case
    std::string stdin_text;
    // Also decides which checks DecideTheRows makes: with rows it expects status 0 and a summary
    // line that counts them, without rows status 1 and no output. Every row must end in a newline,
    // because the newlines are what is counted.
    std::string rows;  // id, x and y of each row; empty for a refusal
    // Leaves out the sizes line and the final summary, which the test removes before comparing.
    // Every @ in it is replaced, so an expected message cannot contain a literal one.
    std::string err;   // standard error, "@" standing for the folder of the files
};
void PrintTo(const rule_case &c, std::ostream *os) { *os << c.name; }
// gives gtest the case's name as the suffix of the test's name. gtest accepts letters, digits and
// underscores there, and the names within one instantiation must differ.
std::string rule_name(const ::testing::TestParamInfo<rule_case> &info) { return info.param.name; }


// The notice of a file whose first line is an item.
std::string first_item(const std::string &file, const std::string &fields) {
    // Unlike item(), this adds no fixture folder and fixes the line at 1. Callers pass "@a", and
    // DecideTheRows replaces the @ together with the rest of the expected text.
    return "quorvel-table: " + file + ":1: taken as an item, not a header (-header makes it one): " +
           fields + "\n";
}

// Standard error without the line of the library sizes, which these
// cases do not decide.
std::string without_sizes(const std::string &err) {
    // Cuts the one line out and joins what stands before and after it. A refused run has no such
    // line, and its text comes back unchanged.
    const size_t at = err.find("quorvel-table: library sizes ");
    return at == std::string::npos ? err : err.substr(0, at) + err.substr(err.find('\n', at) + 1);
}

// Finds the third tab of each line and keeps what stands before it: "g\t1\t2\t0.5" becomes
// "g\t1\t2". A line of exactly three columns has no third tab and is kept whole. The header is
// treated like any row, so callers expect "id\tx\ty" first.
std::string first_columns(const std::string &out) {
    std::string rows;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        size_t tab = line.find('\t');
        tab = line.find('\t', tab + 1);
        rows += line.substr(0, line.find('\t', tab + 1)) + "\n";
        // A last line without a newline ends the loop here; adding 1 to npos would wrap to 0 and
        // start over.
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

// Gives every case a folder of its own, so that cases can use the same short names, a and b,
// without seeing each other's files.
class Rules : public ::testing::TestWithParam<rule_case> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-rules-test-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no case writes its files
        // with dir_ still empty, which would put them in the root folder.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { run_process("/bin/rm", {"-rf", dir_}); }
    std::string dir_;
};

// Continues behind the inserted text, so a replacement that contains the searched text is not
// replaced again. With the folder /tmp/d, "@a:2" becomes "/tmp/d/a:2", and "@./a" becomes
// "/tmp/d/./a", the same spelling the program was given. from must not be empty, as it would then
// match at every position.
std::string replaced(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Writes the case's files, turns @ names into paths, runs the program and then takes its standard
// error apart: the summary goes first, then the sizes line, and what is left must equal the case's
// notices or refusal.
TEST_P(Rules, DecideTheRows) {
    const rule_case &c = GetParam();
    for (const auto &f : c.files) std::ofstream(dir_ + "/" + f.first, std::ios::binary) << f.second;
    std::vector<std::string> args;
    // Only a leading @ is turned into a path; options, and the "-" that means standard input, pass
    // through as they are.
    for (const std::string &a : c.args) args.push_back(a[0] == '@' ? dir_ + "/" + a.substr(1) : a);
    const process_result r = run_process(QUORVEL_TABLE_BINARY, args, 60, c.stdin_text);
    std::string err = r.err;
    if (!c.rows.empty()) {
        // A run that succeeds ends with its summary, which starts with the items
        const size_t last = err.rfind('\n', err.size() - 2) + 1;
        // One newline per expected row gives the number of items. The summary must start with it,
        // as in "quorvel-table: 1 item;" for one row and "quorvel-table: 4 items;" for four, so
        // rows lost or added show up here too.
        const size_t items = static_cast<size_t>(std::count(c.rows.begin(), c.rows.end(), '\n'));
        const std::string summary =
            "quorvel-table: " + std::to_string(items) + (items == 1 ? " item;" : " items;");
        EXPECT_EQ(err.compare(last, summary.size(), summary), 0) << err;
        // What remains holds the notices and the sizes line only, so the comparison below is the
        // same for runs that succeed and runs that are refused.
        err.erase(last);
    }
    EXPECT_EQ(without_sizes(err), replaced(c.err, "@", dir_ + "/"));
    if (c.rows.empty()) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
    } else {
        EXPECT_EQ(first_columns(r.out), "id\tx\ty\n" + c.rows);
        EXPECT_EQ(r.status, 0);
    }
}

// Joined rows keep the first file's order, and identifiers found only in the second follow in that
// file's order: with g1, g4 in a and g3, g1, g2, g4 in b the output is g1, g4, g3, g2. That case
// also marks the limit of -join-missing zero: 2 of b's 4 identifiers are shared, exactly half, and
// it runs, while 2 of 5 is refused. Stripping versions comes before the test for duplicates, so
// ENSG01.12 and ENSG01.13 in one file become twins and are refused.
INSTANTIATE_TEST_SUITE_P(Join, Rules, ::testing::Values(
    // an identifier only in the second file follows the first file's rows
    // -sep , says what -csv says: no conflict
    rule_case{"CsvWithACommaSeparator", {}, {"-csv", "-sep", ","}, "a,1,2\n", "a\t1\t2\n",
              "quorvel-table: standard input:1: taken as an item, not a header (-header makes it "
              "one): a, 1, 2\n"},
    // a name that is all version, ".1", keeps it: nothing is left to pair by
    rule_case{"VersionWithoutAName", {{"a", ".1\t5\n.2\t3\n"}, {"b", ".1\t2\n.2\t4\n"}},
              {"-join", "@a", "@b", "-strip-version"}, "", ".1\t5\t2\n.2\t3\t4\n",
              first_item("@a", ".1, 5") + first_item("@b", ".1, 2")},
    rule_case{"OnlyInTheSecondFile", {{"a", "g1\t5\ng4\t2\n"}, {"b", "g3\t1\ng1\t3\ng2\t4\ng4\t6\n"}},
              {"-join", "@a", "@b", "-join-missing", "zero"}, "",
              "g1\t5\t3\ng4\t2\t6\ng3\t0\t1\ng2\t0\t4\n",
              first_item("@a", "g1, 5") + first_item("@b", "g3, 1") +
                  "quorvel-table: -join-missing zero: 2 identifiers of @b not in @a counted as 0 "
                  "there\n"},
    // fewer than half of b's identifiers in a: the zeros would be most of it
    rule_case{"MissingZeroRefusedWhenFewAreShared", {{"a", "g1\t5\ng4\t2\n"},
              {"b", "g3\t1\ng1\t3\ng2\t4\ng4\t6\ng5\t1\n"}},
              {"-join", "@a", "@b", "-join-missing", "zero"}, "", "",
              "quorvel-table: -join-missing zero: only 2 of the 5 identifiers of @b are in the other "
              "file (fewer than half): the files do not count the same items, and a 0 would stand "
              "for most counts\n"},
    // version suffixes in one file: named, with the way out
    rule_case{"VersionSuffixesNamed", {{"a", "ENSG01.12\t5\nENSG02.3\t2\n"}, {"b", "ENSG01\t3\nENSG02\t4\n"}},
              {"-join", "@a", "@b"}, "", "",
              "quorvel-table: @b: no line for \"ENSG01.12\" (@a:1); the identifiers differ by a "
              "version suffix (\"ENSG01.12\" in @a, \"ENSG01\" in @b): -strip-version pairs them "
              "without it\n"},
    rule_case{"VersionSuffixesNamedWithZero", {{"a", "ENSG01.12\t5\nENSG02.3\t2\n"}, {"b", "ENSG01\t3\nENSG02\t4\n"}},
              {"-join", "@a", "@b", "-join-missing", "zero"}, "", "",
              "quorvel-table: -join-missing zero: only 0 of the 2 identifiers of @a are in the other "
              "file (fewer than half): the files do not count the same items, and a 0 would stand "
              "for most counts; the identifiers differ by a version suffix (\"ENSG01.12\" in @a, "
              "\"ENSG01\" in @b): -strip-version pairs them without it\n"},
    // a suffix of other than digits is no version
    rule_case{"StripVersion", {{"a", "ENSG01.12\t5\nENSG02.3\t2\nENSG03\t1\nENSG04.x\t1\n"},
                               {"b", "ENSG02\t4\nENSG01\t3\nENSG03.1\t7\nENSG04.x\t2\n"}},
              {"-join", "@a", "@b", "-strip-version"}, "",
              "ENSG01\t5\t3\nENSG02\t2\t4\nENSG03\t1\t7\nENSG04.x\t1\t2\n",
              first_item("@a", "ENSG01.12, 5") + first_item("@b", "ENSG02, 4")},
    rule_case{"StripVersionMakesATwin", {{"a", "ENSG01.12\t5\nENSG01.13\t2\n"}, {"b", "ENSG01\t4\n"}},
              {"-join", "@a", "@b", "-strip-version"}, "", "",
              "quorvel-table: @a:2: identifier \"ENSG01.13\" appears twice (first on line 1) once "
              "version suffixes are left out (-strip-version), as \"ENSG01.12\"\n"},
    rule_case{"SameFileTwice", {{"a", "g1\t5\n"}}, {"-join", "@a", "@a"}, "", "",
              "quorvel-table: -join @a @a: the two files are one file, which would be joined with "
              "itself; give the file of each library\n"},
    rule_case{"SameFileByAnotherName", {{"a", "g1\t5\n"}}, {"-join", "@a", "@./a"}, "", "",
              "quorvel-table: -join @a @./a: the two files are one file, which would be joined with "
              "itself; give the file of each library\n"},
    rule_case{"StandardInputTwice", {}, {"-join", "-", "-"}, "g1\t5\n", "",
              "quorvel-table: -join - -: standard input can be one of the two files, not both; give "
              "the other by its name\n"},
    // each file read with its own name's separator
    rule_case{"TsvWithCsv", {{"a.tsv", "g1\t5\ng2\t1\n"}, {"b.csv", "g2,4\ng1,3\n"}},
              {"-join", "@a.tsv", "@b.csv"}, "", "g1\t5\t3\ng2\t1\t4\n",
              first_item("@a.tsv", "g1, 5") + first_item("@b.csv", "g2, 4")},
    rule_case{"OnlyInTheSecondFileRefused", {{"a", "g1\t5\n"}, {"b", "g1\t3\ng2\t4\n"}},
              {"-join", "@a", "@b"}, "", "",
              "quorvel-table: @a: no line for \"g2\" (@b:2); -join-missing zero counts it as 0\n"},
    rule_case{"Duplicate", {{"a", "g1\t5\ng2\t1\ng1\t6\n"}, {"b", "g1\t3\ng2\t4\n"}},
              {"-join", "@a", "@b"}, "", "",
              "quorvel-table: @a:3: identifier \"g1\" appears twice (first on line 1)\n"},
    rule_case{"Header", {{"a", "gene\tcount\ng1\t5\n"}, {"b", "g1\t3\n"}},
              {"-join", "@a", "@b"}, "", "g1\t5\t3\n",
              "quorvel-table: @a:1: taken as the header: gene, count\n" + first_item("@b", "g1, 3")},
    rule_case{"ByteOrderMark", {{"a", "\xEF\xBB\xBFg1\t5\n"}, {"b", "g1\t3\n"}},
              {"-join", "@a", "@b"}, "", "g1\t5\t3\n", first_item("@a", "g1, 5") + first_item("@b", "g1, 3")},
    // htseq's summary lines start with two underscores; one is an identifier
    rule_case{"OneUnderscore", {{"a", "_g1\t5\n__too_low_aQual\t9\n"}, {"b", "_g1\t3\n"}},
              {"-join", "@a", "@b"}, "", "_g1\t5\t3\n",
              first_item("@a", "_g1, 5") +
                  "quorvel-table: @a: left out 1 htseq-count summary line (__too_low_aQual)\n" +
                  first_item("@b", "_g1, 3")},
    // files sorted by `sort` start with Excel's "#N/A" and htseq's summary lines
    rule_case{"SortedFiles",
              {{"a", "#N/A\t7\n__alignment_not_unique\t9\n__ambiguous\t3\ng1\t5\n"},
               {"b", "#N/A\t3\ng1\t8\n__no_feature\t4\n"}},
              {"-join", "@a", "@b"}, "", "#N/A\t7\t3\ng1\t5\t8\n",
              first_item("@a", "#N/A, 7") +
                  "quorvel-table: @a: left out 2 htseq-count summary lines (__ambiguous, "
                  "__alignment_not_unique)\n" +
                  first_item("@b", "#N/A, 3") +
                  "quorvel-table: @b: left out 1 htseq-count summary line (__no_feature)\n"},
    rule_case{"ThirdFile", {{"a", "g1\t5\n"}, {"b", "g1\t3\n"}, {"c", "g1\t1\n"}},
              {"-join", "@a", "@b", "@c"}, "", "",
              "quorvel-table: -join reads its two files; \"@c\" is one too many\n" + kTableUsage},
    rule_case{"MissingTakesOnlyZero", {{"a", "g1\t5\n"}, {"b", "g1\t3\n"}},
              {"-join", "@a", "@b", "-join-missing", "none"}, "", "",
              "quorvel-table: -join-missing takes the word zero\n" + kTableUsage},
    rule_case{"ThreeFields", {{"a", "g1\t5\t7\n"}, {"b", "g1\t3\n"}}, {"-join", "@a", "@b"}, "",
              "", "quorvel-table: @a:1: expected 2 tab-separated fields (identifier, count), "
                  "found 3; choose the count column with -columns C (and the identifier's with -id "
                  "C)\n"},
    rule_case{"CsvByName", {{"a.csv", "g1,5\ng2,7\n"}, {"b.csv", "g2,1\ng1,3\n"}},
              {"-join", "@a.csv", "@b.csv"}, "", "g1\t5\t3\ng2\t7\t1\n",
              first_item("@a.csv", "g1, 5") + first_item("@b.csv", "g2, 1")}),
    rule_name);

// These cases write no files and read standard input. A doubled quote inside a quoted field stands
// for one quote, and the output carries the identifier without the quotes around it. A name in
// -columns that fits two columns of the header is refused; the first match is not taken.
INSTANTIATE_TEST_SUITE_P(Readers, Rules, ::testing::Values(
    // "1st" is no number, though strtod reads its first character
    rule_case{"HeaderWordsStartingWithDigits", {}, {}, "id\t1st\t2nd\ng\t1\t2\n", "g\t1\t2\n",
              "quorvel-table: standard input:1: taken as the header: id, 1st, 2nd\n"},
    rule_case{"DoubledQuotesInQuotes", {}, {"-csv"}, "id,a,b\n\"say \"\"hi\"\"\",1,2\n",
              "say \"hi\"\t1\t2\n",
              "quorvel-table: standard input:1: taken as the header: id, a, b\n"},
    rule_case{"TwoColumnsOfTheName", {}, {"-columns", "a,b"}, "id\ta\ta\tb\ng\t1\t2\t3\n", "",
              "quorvel-table: standard input:1: two columns are named \"a\" in the header\n"}),
    rule_name);

// Both caches of repeated (x, y) pairs (the tails, the formatted rows) key
// on the whole pair: pairs that a weaker key would take for one another,
// one after the other on one thread, give the rows they give alone (but for
// the q-value, which depends on the whole table).
std::string without_q_values(const std::string &out) {
    // Removes the seventh column from every line, header included. Six searches lead to the tab
    // before it, and the text from that tab up to the next one is erased, so
    // "a\t1\t2\tp\tq\tr\ts\tt" loses "\ts". If it is the last column, everything from the tab on
    // goes. The search starts at index 1, so the identifier must not be empty.
    std::string rows;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        size_t tab = 0;
        for (int k = 0; k < 6; k++) tab = line.find('\t', tab + 1);
        const size_t next = line.find('\t', tab + 1);
        line.erase(tab, next == std::string::npos ? std::string::npos : next - tab);
        rows += line + "\n";
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

// Runs all pairs in one process, then each pair in a process of its own, where no earlier pair can
// have filled a cache. A cached result given to the wrong pair would make the two outputs differ.
TEST(PairCaches, TellEveryPairApart) {
    // Each two neighbours would collide under some shorter key. With x shifted by 16 bits and y
    // added, c gives 65536 + 0 and d gives 0 + 65536, the same number. With y cut to 16 bits, f's
    // 65543 becomes 7, which is e's y. A key that ignores order, such as x + y, takes a for b and
    // g for h. The pairs must stay next to each other.
    const std::vector<std::string> rows = {
        "a\t3\t5\n",     "b\t5\t3\n",      // x and y swapped
        "c\t1\t0\n",     "d\t0\t65536\n",  // x one count apart, y 2^16 apart
        "e\t2\t7\n",     "f\t2\t65543\n",  // y 2^16 apart
        "g\t40000\t1\n", "h\t1\t40000\n"};
    std::string all;
    for (const std::string &r : rows) all += r;
    // -diff fixes the library sizes. Taken from column totals they would differ between the joint
    // run and the single ones, and the rows would differ for that reason alone. One thread makes
    // all pairs pass through the same caches.
    const std::vector<std::string> args = {"-diff", "1", "1", "-sig", "0.05", "-threads", "1"};
    const process_result together = run_process(QUORVEL_TABLE_BINARY, args, 60, all);
    ASSERT_EQ(together.status, 0) << together.err;
    // Takes the header once from the joint run; the loop drops it from each single run and appends
    // the row. The rows are put together in input order, so the comparison also requires the joint
    // run to keep that order.
    std::string alone = together.out.substr(0, together.out.find('\n') + 1);
    for (const std::string &r : rows) {
        const process_result one = run_process(QUORVEL_TABLE_BINARY, args, 60, r);
        ASSERT_EQ(one.status, 0) << one.err;
        alone += one.out.substr(one.out.find('\n') + 1);
    }
    EXPECT_EQ(without_q_values(together.out), without_q_values(alone));
}

}  // namespace
