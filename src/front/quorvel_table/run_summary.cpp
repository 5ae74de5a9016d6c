/*
 * Turns the result of a finished run into four counts and puts them into words in two forms: one
 * sentence of text and a MultiQC table with a single row. The counts come from count_run and are
 * passed on by the caller, so the sentence and the row agree only when both are given the same
 * counts. The two MultiQC writers differ in where their fields come from and share one row writer,
 * which alone fixes the columns and their order. No state is kept between calls, and the output
 * stream stays open for the caller.
 */
#include "front/quorvel_table/run_summary.h"

#include <cstring>

#include "util/ends_with.h"

// Each comparison adds 0 or 1, so a call that is neither up nor down enters neither count, and a
// result without calls leaves both at 0.
run_counts count_run(const quorvel::table_result &r, size_t items) {
    run_counts c;
    c.items = items;
    c.left_out = r.left_out;
    for (quorvel::change call : r.calls) {
        c.up += call == quorvel::change::up;
        c.down += call == quorvel::change::down;
    }
    return c;
}

namespace {

// "-fdr 0.05", "-sig 0.01", or "" without calls.
std::string calls_by(const options &o, const quorvel::table_result &r) {
    // The empty text stands for "no calls" and becomes "none" in the MultiQC row. With calls and
    // no fdr_word, sig_word must not be null, since it is appended to a string.
    if (r.calls.empty()) return "";
    return o.fdr_word ? std::string("-fdr ") + o.fdr_word : std::string("-sig ") + o.sig_word;
}

// The dispersion as given (-bcv B: B^2).
std::string dispersion_text(const options &o) {
    char buf[32];
    // Ten significant digits hide the rounding of a square: 0.4 squared prints as 0.16.
    std::snprintf(buf, sizeof buf, "%.10g", o.test.dispersion);
    return buf;
}

// The test by name, and its dispersion ("NA" where it has none).
const char *test_name(const options &o) {
    // write_multiqc_summary compares this text with "negative binomial" to decide whether a
    // dispersion is shown, so a change of wording must be made there too.
    switch (o.test.kind) {
    case quorvel::test_kind::predictive: return "predictive";
    case quorvel::test_kind::binomial: return "binomial";
    default: return o.test.dispersion == 0 ? "binomial" : "negative binomial";
    }
}

}  // namespace

std::string summary_text(const options &o, const quorvel::table_result &r, const run_counts &c) {
    std::string line = std::to_string(c.items) + (c.items == 1 ? " item" : " items");
    line += "; " + std::to_string(c.left_out) + " left out of the correction (";
    // For counts that are never negative, x + y < 1 holds just when both are 0, hence the other
    // wording at a minimum of 1 or less.
    line += o.min_count > 1 ? "x + y < " + std::to_string(o.min_count) : std::string("x = y = 0");
    line += ")";
    if (r.calls.empty())
        line += "; no calls without -sig or -fdr";
    else
        line += "; calls by " + calls_by(o, r) + ": " + std::to_string(c.up) + " up, " +
                std::to_string(c.down) + " down";
    return line;
}

std::string summary_sample(const char *path) {
    const char *slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    // The longer suffixes come first: with ".tsv" ahead, "run1_mqc.tsv" would become "run1_mqc"
    // and not "run1". The size test keeps a name from becoming empty, so ".tsv" stays as it is.
    for (const char *suffix : {"_mqc.tsv", "_mqc.txt", ".tsv", ".txt"})
        if (ends_with(name.c_str(), suffix) && name.size() > std::strlen(suffix)) {
            name.resize(name.size() - std::strlen(suffix));
            break;
        }
    // A tab or a line break would break the table's one row.
    for (char &ch : name)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return name;
}

namespace {

// MultiQC's comment lines and the columns' names, then the run's row.
bool write_multiqc_row(FILE *out, const options &o, const std::string &n1, const std::string &n2,
                       const char *sizes_source, double size1, double size2, const char *test,
                       const std::string &dispersion, const run_counts &c, const std::string &calls) {
    // The values follow the order of the column names, so a new column needs its name, its
    // conversion and its argument at the same place in all three.
    const int written = std::fprintf(
        out,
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
        "%s\t%s\t%s\t%s\t%s\t%.10g\t%.10g\t%s\t%s\t%zu\t%zu\t%s\t%zu\t%zu\n",
        summary_sample(o.summary).c_str(), n1.c_str(), n2.c_str(), sizes_source, o.norm_word, size1,
        size2, test, dispersion.c_str(), c.items, c.left_out, calls.empty() ? "none" : calls.c_str(),
        c.up, c.down);
    return written > 0;
}

}  // namespace

bool write_multiqc_summary(FILE *out, const options &o, const quorvel::table_result &r,
                           const run_counts &c, const char *sizes_source) {
    const bool nb = std::strcmp(test_name(o), "negative binomial") == 0;
    return write_multiqc_row(out, o, std::to_string(r.n1), std::to_string(r.n2), sizes_source,
                             r.size1, r.size2, test_name(o), nb ? dispersion_text(o) : "NA", c,
                             calls_by(o, r));
}

bool write_multiqc_group_summary(FILE *out, const options &o, const run_counts &c, double common_size,
                                 double dispersion) {
    char d[32];
    std::snprintf(d, sizeof d, "%.10g", dispersion);
    // Only -fdr can name the calls here; without it the text is empty and the row says "none".
    const std::string calls = o.fdr_word ? std::string("-fdr ") + o.fdr_word : std::string();
    return write_multiqc_row(out, o, "NA", "NA", "groups", common_size, common_size,
                             "negative binomial", d, c, calls);
}
