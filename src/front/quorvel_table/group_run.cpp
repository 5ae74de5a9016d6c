/*
 * Takes a run on two replicate groups from reading to the written table. run_groups reads the
 * counts into a group_table, hands one pointer a library and the group numbers to
 * compute_group_table, and passes the result to report_estimate and write_rows. A status other
 * than ok goes to refuse, which ends the process. What is said about the run goes to standard
 * error, apart from the rows. The table and the summary are written in full before
 * commit_replacements is called, so a run that dies earlier has not committed either.
 */
#include "front/quorvel_table/group_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <quorvel/quorvel.hpp>

#include "front/quorvel_table/group_input.h"
#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/replacement_file.h"
#include "front/quorvel_table/run_summary.h"
#include "input/text_lines.h"
#include "text/format_g.h"
#include "text/messages.h"

namespace {

// The input as messages name it: the count matrix, or -join's files.
const char *input_name(const options &o) { return o.join[0] ? "-join" : shown_name(o.files[0]); }

// Goes through the libraries once a group, so they need not stand in group order: labels a1, b1,
// a2 with groups 0, 1, 0 give "group 1: a1; a2; group 2: b1".
void report_groups(const options &o, const group_table &g) {
    std::string line;
    for (int k = 0; k < 2; k++) {
        line += k == 0 ? "group 1: " : "; group 2: ";
        bool first = true;
        for (size_t j = 0; j < g.group.size(); j++)
            if (g.group[j] == k) {
                line += (first ? "" : "; ") + g.label[j];
                first = false;
            }
    }
    std::fprintf(stderr, "quorvel-table: %s: %s\n", input_name(o), line.c_str());
    // back() needs a non-empty vector, so reading a matrix must leave at least one entry in notes.
    if (!o.join[0]) report_summary_lines(input_name(o), g.items.notes.back());  // (-join: in report_reading)
}

void report_estimate(const options &o, const group_table &g, const quorvel::group_table_result &r) {
    std::string sizes;
    for (size_t j = 0; j < g.group.size(); j++) {
        char v[32];
        // Ten significant digits with sign, point and exponent stay well within the 32 bytes.
        std::snprintf(v, sizeof v, "%.10g", r.estimate.sizes[j]);
        sizes += (j ? ", " : "") + std::string(v);
    }
    std::fprintf(stderr, "quorvel-table: library sizes %s (%s); common size %.10g\n", sizes.c_str(),
                 o.norm == quorvel::normalisation::total ? "column totals" : o.norm_word,
                 r.estimate.common_size);
    const double d = r.estimate.common_dispersion;
    // NaN stands for "nothing was estimated": the dispersion then came from the options and is
    // printed from there. The BCV is its square root, so 0.16 is shown as 0.4.
    if (std::isnan(d)) {
        std::fprintf(stderr, "quorvel-table: dispersion %.6g (BCV %.4g) for every item (-dispersion)\n",
                     o.dispersion_value, std::sqrt(o.dispersion_value));
        return;
    }
    std::fprintf(stderr, "quorvel-table: common dispersion %.6g (BCV %.4g)%s\n", d, std::sqrt(d),
                 o.dispersion == quorvel::dispersion_choice::tagwise
                     ? "; tests at the tagwise dispersions (prior.df 10, moving-average trend)"
                     : "; tests at the common dispersion");
}

// Each case ends in die, which exits, so the cases need no break. r is read although the call
// failed: for empty_library it carries the index of the library to name.
[[noreturn]] void refuse(const options &o, const group_table &g, quorvel::status st,
                         const quorvel::group_table_result &r) {
    switch (st) {
    case quorvel::status::empty_library:
        die("%s: library %s counts nothing", input_name(o), g.label[r.estimate.empty_library].c_str());
    case quorvel::status::one_library_groups:
        die("-groups: no group has two libraries, so no dispersion can be estimated: give one with -dispersion D");
    case quorvel::status::size_overflow:
        die("%s: a group's sum of counts is too large (above 2147483647)", input_name(o));
    default: {
        const std::string text = quorvel::message(st, 0, 0, "column totals", 0);
        // The text goes in as an argument, not as the format, so a percent sign in it is printed
        // as it stands.
        die("-groups: %s", text.c_str());
    }
    }
}

// Writes a tab and the number at p and returns the new end, so that calls chain. It checks no
// room; write_rows sets that aside for the whole row.
char *field(char *p, double v) {
    *p++ = '\t';
    return format_g(p, v);
}

// Returns false at the first short write or a failed flush and leaves errno for the caller's
// message. The header's names and the fields in the loop are two separate lists: a column added or
// moved in one must be added or moved in the other.
bool write_rows(FILE *f, const group_table &g, const quorvel::group_table_result &r, bool change) {
    std::string header = "id";
    for (const std::string &name : g.items.kept_names) header += "\t" + name;
    header += "\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value";
    if (change) header += "\tchange";
    header += "\tlog2_fold_change\tlog2_mean_cpm\tlog10_p\tdispersion\n";
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) return false;
    const quorvel::table_result &t = r.table;
    std::vector<char> line;
    for (size_t i = 0; i < g.items.size(); i++) {
        size_t id_length, kept_length = 0;
        const char *id = g.items.id(i, &id_length);
        const char *kept = g.items.kept_names.empty() ? nullptr : g.items.kept(i, &kept_length);
        // 544 bytes beyond the two copied texts hold the eleven columns that can follow them, the
        // tab before the kept text and the newline, more than 40 bytes a column. data() is taken
        // after the resize, since growing may move the buffer.
        line.resize(id_length + kept_length + 16 * 34);
        char *p = line.data();
        std::memcpy(p, id, id_length);
        p += id_length;
        if (kept) {
            *p++ = '\t';
            std::memcpy(p, kept, kept_length);
            p += kept_length;
        }
        p = field(p, r.sum1[i]);
        p = field(p, r.sum2[i]);
        p = field(p, t.p_lower[i]);
        p = field(p, t.p_upper[i]);
        p = field(p, t.p_two_sided[i]);
        // An item left out of the correction has no q-value, but its other columns are still
        // written.
        if (t.flags[i] & quorvel::left_out) {
            std::memcpy(p, "\tNA", 3);
            p += 3;
        } else {
            p = field(p, t.q_value[i]);
        }
        if (change) {
            // Indexed by the value of the call, so the four words must stay in the order of that
            // enumeration, 0 to 3.
            static const char *const kChange[] = {"\tNA", "\tnone", "\tup", "\tdown"};
            const char *c = kChange[static_cast<int>(t.calls[i])];
            std::memcpy(p, c, std::strlen(c));
            p += std::strlen(c);
        }
        p = field(p, t.log2_fold_change[i]);
        p = field(p, t.log2_mean_cpm[i]);
        *p++ = '\t';
        p = format_g10(p, t.log10_p[i]);
        p = field(p, r.dispersion[i]);
        *p++ = '\n';
        const size_t n = static_cast<size_t>(p - line.data());
        if (std::fwrite(line.data(), 1, n, f) != n) return false;
    }
    // Buffered bytes can fail as late as here; without the flush a full disk would go unseen for
    // an output that is not closed afterwards.
    return std::fflush(f) == 0;
}

}  // namespace

int run_groups(const options &o) {
    replacement *file = o.output ? begin_replacement("-o", "table", o.output, o) : nullptr;
    replacement *summary_file =
        o.summary ? begin_replacement("-summary", "summary", o.summary, o) : nullptr;
    group_table g;
    input_report read;
    read_group_table(o, &g, &read);
    if (g.items.size() == 0) die("no items in %s", input_name(o));
    if (o.join[0]) report_reading(o, g.items, read);
    report_groups(o, g);
    // The option itself accepts 0, which the two-library test takes as binomial; the group test
    // refuses it. The negated comparison would catch NaN as well.
    if (o.dispersion == quorvel::dispersion_choice::given && !(o.dispersion_value > 0))
        die("%s 0: the group test needs a dispersion above 0", o.bcv ? "-bcv" : "-dispersion");
    // An estimate is asked to have two libraries in both groups: three against one is refused
    // here, before the computation starts.
    for (int k = 0; k < 2; k++)
        if (o.groups[k].size() == 1 && o.dispersion != quorvel::dispersion_choice::given)
            die("-groups: group %d has one library, so its variation cannot be estimated: give a "
                "dispersion with -dispersion D (edgeR's guide suggests a BCV of 0.4 for human "
                "samples, 0.1 for genetically identical organisms)",
                k + 1);
    // These point into g.counts, which must not be changed or resized until compute_group_table
    // has returned.
    std::vector<const int32_t *> columns;
    for (const auto &c : g.counts) columns.push_back(c.data());
    quorvel::group_options go;
    go.norm = o.norm;
    go.dispersion = o.dispersion;
    go.given = o.dispersion_value;
    go.fdr = o.fdr;
    go.min_count = o.min_count;
    go.threads = o.threads;
    quorvel::group_table_result r;
    const quorvel::status st = quorvel::compute_group_table(columns.data(), g.items.size(),
                                                            columns.size(), g.group.data(), go, &r);
    if (st != quorvel::status::ok) refuse(o, g, st, r);
    report_estimate(o, g, r);
    FILE *out = open_table_output(o, file);
    if (!out || !write_rows(out, g, r, o.fdr_word != nullptr)) {
        if (o.output) die("-o %s: cannot write: %s", o.output, std::strerror(errno));
        char text[MESSAGE_SIZE];
        die("%s", write_failed_text(text, sizeof text, "the table", errno));
    }
    // file is null when no -o was given, and the stream is then left open. fclose can report a
    // write that failed late, so it is checked before the files take their names.
    if (file && std::fclose(out) != 0) die("-o %s: cannot write: %s", o.output, std::strerror(errno));
    const run_counts counts = count_run(r.table, g.items.size());
    const size_t up = counts.up, down = counts.down;
    if (summary_file) {
        // As in report_estimate, NaN means the dispersion was given, so the summary shows the
        // option's value.
        const double d = std::isnan(r.estimate.common_dispersion) ? o.dispersion_value
                                                                  : r.estimate.common_dispersion;
        FILE *f = std::fopen(replacement_path(summary_file), "w");
        if (!f || !write_multiqc_group_summary(f, o, counts, r.estimate.common_size, d) ||
            std::fclose(f) != 0)
            die("-summary %s: cannot write: %s", o.summary, std::strerror(errno));
    }
    // The table and the summary take their names together, once both are complete.
    commit_replacements();
    // Items with x = y = 0 are left out at every setting, so a minimum of 0 or 1 is worded "x = y
    // = 0", while 5 gives "x + y < 5".
    std::string line = "quorvel-table: " + std::to_string(g.items.size()) + " items; " +
                       std::to_string(r.table.left_out) + " left out of the correction (" +
                       (o.min_count > 1 ? "x + y < " + std::to_string(o.min_count) : std::string("x = y = 0")) + ")";
    if (o.fdr_word)
        line += std::string("; calls by -fdr ") + o.fdr_word + ": " + std::to_string(up) + " up, " +
                std::to_string(down) + " down";
    else
        line += "; no calls without -fdr";
    std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}
