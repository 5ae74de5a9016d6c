#include "front/quorvel_table/read_input.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "input/input_bytes.h"
#include "input/join_reader.h"
#include "util/ends_with.h"

const char kMemoryNote[] = "a table needs its text and about 100 bytes a row";

namespace {

char separator_of(const options &o, const char *name) {
    if (o.separator) return o.separator;
    return o.csv || ends_with(name, ".csv") || ends_with(name, ".csv.gz") ? ',' : '\t';
}

read_options read_options_of(const options &o, const char *name) {
    read_options ro;
    ro.separator = separator_of(o, name);
    ro.header = o.force_header       ? header_rule::always
                : o.may_have_header ? header_rule::guess
                                    : header_rule::never;
    ro.round = o.round;
    ro.id_column = o.id_column;
    ro.count_columns[0] = o.columns[0];
    ro.count_columns[1] = o.columns[1];
    ro.keep = o.keep;
    return ro;
}

void load(const options &o, const char *name, input_bytes *in) {
    std::string error;
    try {
        if (!in->load(name, o.threads, &error)) die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it (%s)", shown_name(name), kMemoryNote);
    }
}

// A first line's fields as the notice shows them, cut after 200 bytes.
std::string listed(const std::string &tab_separated) {
    const size_t kShown = 200;
    std::string s;
    for (size_t i = 0; i < tab_separated.size() && s.size() < kShown; i++)
        s += tab_separated[i] == '\t' ? std::string(", ") : std::string(1, tab_separated[i]);
    if (s.size() >= kShown) s += "...";
    return s;
}

// "column 7, ctrl_1.bam" or "columns 7 + 8, a.bam + b.bam"; without a
// header, the numbers alone.
std::string library_text(const file_notes &n, int l) {
    std::string numbers, names;
    for (int c : n.library[l]) {
        numbers += (numbers.empty() ? "" : " + ") + std::to_string(c);
        if (!n.names.empty())
            names += (names.empty() ? "" : " + ") + n.names[static_cast<size_t>(c - 1)];
    }
    return (n.library[l].size() > 1 ? "columns " : "column ") + numbers +
           (names.empty() ? "" : ", " + names);
}

// featureCounts' annotation columns, which hold no counts although
// Start, End and Length are numbers.
bool annotation_name(const std::string &name) {
    for (const char *a : {"Chr", "Start", "End", "Strand", "Length"})
        if (strcasecmp(name.c_str(), a) == 0) return true;
    return false;
}

// Summary identifiers in the order their programs write them (htseq-count
// at its end, STAR at its top), whatever order a sorted file has.
std::vector<std::string> in_written_order(const std::vector<std::string> &ids) {
    static const char *const kWritten[] = {
        "__no_feature", "__ambiguous",    "__too_low_aQual", "__not_aligned", "__alignment_not_unique",
        "N_unmapped",   "N_multimapping", "N_noFeature",     "N_ambiguous"};
    std::vector<std::string> sorted;
    for (const char *w : kWritten)
        if (std::find(ids.begin(), ids.end(), w) != ids.end()) sorted.push_back(w);
    for (const std::string &id : ids)
        if (std::find(sorted.begin(), sorted.end(), id) == sorted.end()) sorted.push_back(id);
    return sorted;
}

void report_file(const options &o, const char *shown, const file_notes &n) {
    if (n.has_first && n.first_is_header)
        std::fprintf(stderr, "quorvel-table: %s:%u: taken as the header: %s\n", shown,
                     n.first_line, listed(n.first_text).c_str());
    else if (n.has_first)
        std::fprintf(stderr, "quorvel-table: %s:%u: taken as an item%s: %s\n", shown,
                     n.first_line,
                     o.may_have_header ? ", not a header (-header makes it one)" : " (-no-header)",
                     listed(n.first_text).c_str());
    if (n.chosen) {
        std::fprintf(stderr, "quorvel-table: %s: library 1: %s; library 2: %s\n", shown,
                     library_text(n, 0).c_str(), library_text(n, 1).c_str());
        for (int l = 0; l < 2 && !n.names.empty(); l++)
            for (int c : n.library[l]) {
                const std::string &name = n.names[static_cast<size_t>(c - 1)];
                if (annotation_name(name))
                    std::fprintf(stderr,
                                 "quorvel-table: %s: warning: library %d's column %d is named "
                                 "%s, as featureCounts names an annotation column, not counts\n",
                                 shown, l + 1, c, name.c_str());
            }
    }
    if (n.summary_lines) {
        std::string kinds;
        bool htseq = false, star = false;
        for (const std::string &id : in_written_order(n.summary_ids)) {
            kinds += (kinds.empty() ? "" : ", ") + id;
            (id[0] == '_' ? htseq : star) = true;
        }
        const char *program = htseq && star ? "" : htseq ? "htseq-count " : "STAR ";
        std::fprintf(stderr, "quorvel-table: %s: left out %llu %ssummary line%s (%s)\n", shown,
                     static_cast<unsigned long long>(n.summary_lines), program,
                     n.summary_lines == 1 ? "" : "s", kinds.c_str());
    }
}

}  // namespace

void read_tables(const options &o, table *t, input_report *report) {
    if (!o.join[0]) {
        for (const char *name : o.files) {
            input_bytes in;
            load(o, name, &in);
            std::string error;
            try {
                if (!read_table(name, in.text(), in.size(), *t, &error, o.threads,
                                read_options_of(o, name)))
                    die("%s", error.c_str());
            } catch (const std::bad_alloc &) {
                die("%s: out of memory reading its items (%s)", shown_name(name), kMemoryNote);
            }
        }
        // Before the results take their memory.
        report->repeated = find_repeats(*t, o.threads);
        return;
    }
    input_bytes a, b;
    load(o, o.join[0], &a);
    load(o, o.join[1], &b);
    const join_input files[2] = {{o.join[0], a.text(), a.size()}, {o.join[1], b.text(), b.size()}};
    std::string error;
    if (!join_tables(files, read_options_of(o, o.join[0]), o.join_missing_zero, *t,
                     report->filled, &error))
        die("%s", error.c_str());
}

namespace {

// A file named twice (or under two names) is read twice: its items repeat
// themselves, which the warning on repeated identifiers alone would show as
// "t.tsv:2, first on t.tsv:2".
void warn_files_given_twice(const options &o) {
    for (size_t j = 1; j < o.files.size(); j++) {
        struct stat b;
        if (std::strcmp(o.files[j], "-") == 0 || stat(o.files[j], &b) != 0) continue;
        for (size_t i = 0; i < j; i++) {
            struct stat a;
            if (std::strcmp(o.files[i], "-") == 0 || stat(o.files[i], &a) != 0) continue;
            if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) continue;
            std::fprintf(stderr,
                         "quorvel-table: warning: %s is given twice (as files %zu and %zu): its "
                         "items are read twice\n",
                         shown_name(o.files[j]), i + 1, j + 1);
            break;
        }
    }
}

}  // namespace

void report_reading(const options &o, const table &t, const input_report &report) {
    for (size_t f = 0; f < t.files.size(); f++)
        report_file(o, shown_name(t.files[f].c_str()), t.notes[f]);
    if (o.join[0]) {
        for (int i = 0; i < 2; i++)
            if (report.filled[i])
                std::fprintf(stderr,
                             "quorvel-table: -join-missing zero: %zu identifier%s of %s not in "
                             "%s counted as 0 there\n",
                             report.filled[i], report.filled[i] == 1 ? "" : "s",
                             shown_name(o.join[1 - i]), shown_name(o.join[i]));
        return;
    }
    warn_files_given_twice(o);
    const repeats &r = report.repeated;
    if (r.count) {
        size_t len;
        const char *id = t.id(r.first, &len);
        std::fprintf(stderr,
                     "quorvel-table: warning: %zu item%s repeat%s an earlier item's identifier, "
                     "the first \"%.*s\" (%s:%u, first on %s:%u)\n",
                     r.count, r.count == 1 ? "" : "s", r.count == 1 ? "s" : "",
                     static_cast<int>(len), id, shown_name(t.files[t.file[r.first]].c_str()),
                     t.line[r.first], shown_name(t.files[t.file[r.earlier]].c_str()),
                     t.line[r.earlier]);
    }
}

void report_sizes(const options &o, const table &t) {
    if (!o.diff) return;
    uint64_t totals[2];
    column_totals(t, totals);
    const bool below[2] = {o.n1 >= 0 && static_cast<uint64_t>(o.n1) < totals[0],
                           o.n2 >= 0 && static_cast<uint64_t>(o.n2) < totals[1]};
    const char *hint = "sizes are whole counts, not millions";
    if (below[0] && below[1])
        std::fprintf(stderr,
                     "quorvel-table: warning: -diff sizes %lld and %lld are below the column "
                     "totals %llu and %llu (%s)\n",
                     o.n1, o.n2, static_cast<unsigned long long>(totals[0]),
                     static_cast<unsigned long long>(totals[1]), hint);
    else if (below[0] || below[1])
        std::fprintf(stderr,
                     "quorvel-table: warning: -diff size n%d = %lld is below its column total "
                     "%llu (%s)\n",
                     below[0] ? 1 : 2, below[0] ? o.n1 : o.n2,
                     static_cast<unsigned long long>(totals[below[0] ? 0 : 1]), hint);
}
