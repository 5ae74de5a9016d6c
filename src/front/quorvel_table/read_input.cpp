/*
 * Turns the input files into a table or joined rows and prints the notices on how that went. The
 * two stages are separate: read_tables and join_inputs only load, parse and record, ending the run
 * through die on bad input, while the report functions print later from what was left in the
 * table's notes and in input_report. Plain files are appended to one table, one after another, and
 * then searched for repeated identifiers; -join files are all loaded first and paired in one step.
 * report_reading therefore needs the same options, table and report that the reading stage filled.
 */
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

// The header's extern declaration is what gives this constant external linkage. A namespace-scope
// const without it would be private to this file, and the other users of the note would not link.
const char kMemoryNote[] = "a table needs its text and about 100 bytes a row";

namespace {

// An explicit separator wins over everything else; then -csv or the file's name selects the comma,
// and the tab is the default. So counts.csv.gz is split at commas and counts.tsv at tabs, while
// standard input, named "-", is split at tabs unless an option says otherwise.
char separator_of(const options &o, const char *name) {
    if (o.separator) return o.separator;
    return o.csv || ends_with(name, ".csv") || ends_with(name, ".csv.gz") ? ',' : '\t';
}

}  // namespace

// Only the separator depends on the file's name; the rest is copied from the options. Callers
// adjust the result for their own case: read_tables adds the earlier header, join_inputs replaces
// the count columns.
read_options read_options_of(const options &o, const char *name) {
    read_options ro;
    ro.separator = separator_of(o, name);
    ro.header = o.header;
    ro.round = o.round;
    ro.id_column = o.id_column;
    ro.count_columns[0] = o.columns[0];
    ro.count_columns[1] = o.columns[1];
    ro.keep = o.keep;
    return ro;
}

namespace {

// Reads the whole input before returning, for callers that need the complete text at once. Running
// out of memory is caught here so that the message can name the file, which the handler in main
// cannot do.
void load(const options &o, const char *name, input_bytes *in, input_report *report) {
    std::string error;
    try {
        if (!in->load(name, o.threads, &error)) die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it (%s)", shown_name(name), kMemoryNote);
    }
    // The warning is kept, not printed: report_reading shows it with the other notices, so a run
    // that dies before then ends with its error alone.
    if (!in->warning().empty()) report->warnings.push_back(in->warning());
}

// load() in two steps: the text is read (read_table) while gzip input is
// still being inflated; finish_load() then names a fault of the gzip data
// first, as load() would have.
void start_load(const options &o, const char *name, input_bytes *in) {
    // A successful return leaves the input unfinished: finish_load must follow on the same object,
    // since only there are late faults and the warning collected.
    std::string error;
    try {
        if (!in->start(name, o.threads, &error)) die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it (%s)", shown_name(name), kMemoryNote);
    }
}

void finish_load(const char *name, input_bytes *in, input_report *report) {
    std::string error;
    try {
        if (!in->finish(&error)) die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it (%s)", shown_name(name), kMemoryNote);
    }
    if (!in->warning().empty()) report->warnings.push_back(in->warning());
}

// A first line's fields as the notice shows them, cut after 200 bytes.
std::string listed(const std::string &tab_separated) {
    // The limit counts bytes of the result, where a tab has become two (", "), so the text may end
    // one byte past it before the dots are added.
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
    // Column numbers count from 1 and the names from 0, hence c - 1: column 7 is names[6]. Without
    // a header the names are empty and must not be indexed.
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
    // The whole name must match, in any case: "length" is taken for an annotation column,
    // "Length_1" is not.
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
    // Identifiers outside the list above are kept, after the known ones and in the order they
    // came. Looking in the result before adding also means that each identifier appears once.
    for (const std::string &id : ids)
        if (std::find(sorted.begin(), sorted.end(), id) == sorted.end()) sorted.push_back(id);
    return sorted;
}

// Prints one file's notices in a fixed order: its first line, the columns counted, doubtful column
// names, and the summary lines left out. Each part depends on its own flag in the notes, so a part
// that was not recorded prints nothing.
void report_file(const options &o, const char *shown, const file_notes &n) {
    if (n.has_first && n.first_is_header)
        std::fprintf(stderr, "quorvel-table: %s:%llu: taken as the header: %s\n", shown,
                     static_cast<unsigned long long>(n.first_line), listed(n.first_text).c_str());
    else if (n.has_first)
        std::fprintf(stderr, "quorvel-table: %s:%llu: taken as an item%s: %s\n", shown,
                     static_cast<unsigned long long>(n.first_line),
                     o.header != header_rule::never ? ", not a header (-header makes it one)" : " (-no-header)",
                     listed(n.first_text).c_str());
    if (n.chosen && n.library[1].empty())  // a -join file's one count
        std::fprintf(stderr, "quorvel-table: %s: counts: %s\n", shown, library_text(n, 0).c_str());
    else if (n.chosen)
        std::fprintf(stderr, "quorvel-table: %s: library 1: %s; library 2: %s\n", shown,
                     library_text(n, 0).c_str(), library_text(n, 1).c_str());
    if (n.chosen) {
        // The test on the names stands in the loop condition, so a file without a header skips the
        // check altogether. For a -join file the second library is empty and its inner loop does
        // nothing.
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
    report_summary_lines(shown, n);
}

// An input that is the regular file standard output writes to
// (quorvel-table counts.tsv >> counts.tsv) would grow as it is read and
// receive its own table: refused, as cat refuses it, by device and inode.
void refuse_output_as_input(const options &o) {
    struct stat out;
    // With -o the table does not go to standard output, and a pipe or terminal is not a file that
    // could grow while it is read, so only a regular file needs the comparison.
    if (o.output || fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return;
    std::vector<const char *> names = o.files;
    names.insert(names.end(), o.join_files.begin(), o.join_files.end());
    for (const char *name : names) {
        struct stat in;
        const bool is_stdin = std::strcmp(name, "-") == 0;
        // A name that cannot be examined is passed over here; whether it can be read is settled
        // when it is loaded.
        if ((is_stdin ? fstat(0, &in) : stat(name, &in)) != 0) continue;
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            die("%s: input file is output file: standard output is %s itself, and the table "
                "would be added to its own input; write it to another file (-o FILE)",
                shown_name(name), is_stdin ? "standard input" : "this file");
    }
}

// -join of one file with itself (by name, or by device and inode) pairs
// every item with itself; standard input cannot be read twice.
void refuse_one_file_twice(const char *a, const char *b) {
    const bool stdin_a = std::strcmp(a, "-") == 0, stdin_b = std::strcmp(b, "-") == 0;
    if (stdin_a && stdin_b)
        die("-join - -: standard input can be one of the two files, not both; give the other by "
            "its name");
    struct stat sa, sb;
    // Equal names settle it without asking the system, so they are refused even if the file does
    // not exist. Otherwise both must be examined successfully before their fields are compared.
    // Using descriptor 0 for "-" also catches "-join - a.tsv < a.tsv".
    const bool same = std::strcmp(a, b) == 0 ||
                      ((stdin_a ? fstat(0, &sa) : stat(a, &sa)) == 0 &&
                       (stdin_b ? fstat(0, &sb) : stat(b, &sb)) == 0 && sa.st_dev == sb.st_dev &&
                       sa.st_ino == sb.st_ino);
    if (same)
        die("-join %s %s: the two files are one file, which would be joined with itself; give the "
            "file of each library",
            shown_name(a), shown_name(b));
}

}  // namespace

void report_summary_lines(const char *shown, const file_notes &n) {
    if (!n.summary_lines) return;
    std::string kinds;
    bool htseq = false, star = false;
    // The first character tells the two families apart: a leading underscore counts as
    // htseq-count, anything else as STAR. When both occur, the notice names neither program.
    for (const std::string &id : in_written_order(n.summary_ids)) {
        kinds += (kinds.empty() ? "" : ", ") + id;
        (id[0] == '_' ? htseq : star) = true;
    }
    const char *program = htseq && star ? "" : htseq ? "htseq-count " : "STAR ";
    std::fprintf(stderr, "quorvel-table: %s: left out %llu %ssummary line%s (%s)\n", shown,
                 static_cast<unsigned long long>(n.summary_lines), program,
                 n.summary_lines == 1 ? "" : "s", kinds.c_str());
}

// Fills t by one of two routes. Without -join, each file is parsed straight into t and the repeats
// are then looked up; with -join, the rows are paired first and added to t as a whole, and no
// search for repeats is made.
void read_tables(const options &o, table *t, input_report *report) {
    refuse_output_as_input(o);
    if (!o.join[0]) {
        read_options earlier;  // the first header's names and place
        for (const char *name : o.files) {
            input_bytes in;
            start_load(o, name, &in);
            bool loaded = false;
            std::string error;
            read_options ro = read_options_of(o, name);
            // Each file gets fresh options, so the remembered header has to be handed over every
            // time; for the first file it is still empty.
            ro.earlier_header = earlier.earlier_header;
            ro.earlier_place = earlier.earlier_place;
            try {
                const bool ok = read_table(name, in.source(), *t, &error, o.threads, ro);
                // The parser's verdict waits in ok until the input has been finished. Damaged gzip
                // data can look like a malformed row, and finish_load dies with the real cause
                // before the row's error would be shown.
                finish_load(name, &in, report);
                loaded = true;
                if (!ok) die("%s", error.c_str());
                const file_notes &n = t->notes.back();
                // Set once, by the first file that has a named header: a third file is given the
                // first file's names, not the second's. The place is text such as "a.tsv:1".
                if (earlier.earlier_header.empty() && n.first_is_header && !n.names.empty()) {
                    earlier.earlier_header = n.names;
                    earlier.earlier_place = std::string(shown_name(name)) + ":" + std::to_string(n.first_line);
                }
            } catch (const std::bad_alloc &) {
                // If parsing itself ran out of memory, the input is still unfinished; finishing it
                // first lets a gzip fault take precedence over the memory message.
                if (!loaded) finish_load(name, &in, report);
                die("%s: out of memory reading its items (%s)", shown_name(name), kMemoryNote);
            }
        }
        // Before the results take their memory.
        report->repeated = find_repeats(*t, o.threads);
        return;
    }
    joined_rows rows;
    join_inputs(o, &rows, report);
    add_joined_pair(rows, *t);
}

void join_inputs(const options &o, joined_rows *rows, input_report *report) {
    const std::vector<const char *> &names = o.join_files;
    // Compares every pair before anything is loaded; three files make three comparisons: 1 with 2,
    // 1 with 3, and 2 with 3.
    for (size_t a = 0; a < names.size(); a++)
        for (size_t b = a + 1; b < names.size(); b++) refuse_one_file_twice(names[a], names[b]);
    // Sized once and kept until the join is done, because the entries in files are built from the
    // text held here. Growing this vector inside the loop could move the inputs after their text
    // had been handed on.
    std::vector<input_bytes> bytes(names.size());
    std::vector<join_input> files;
    for (size_t k = 0; k < names.size(); k++) {
        load(o, names[k], &bytes[k], report);
        // Each file by its own name's separator, its count column by -columns
        // (one for every file, or one each of two).
        read_options ro = read_options_of(o, names[k]);
        // With -columns giving 3 and 5, the first file counts column 3 and the second column 5; a
        // single 3 serves every file. Two or more entries are matched by position, so there must
        // be one for each file.
        ro.count_columns[0] = o.column_list.empty()       ? std::string()
                              : o.column_list.size() == 1 ? o.column_list[0]
                                                          : o.column_list[k];
        // A -join file supplies one library, so the second column copied from the general options
        // is dropped. report_file recognises such a file by its empty second library.
        ro.count_columns[1].clear();
        files.push_back(join_input{names[k], bytes[k].text(), bytes[k].size(), ro});
    }
    join_rules rules;
    rules.missing_zero = o.join_missing_zero;
    rules.strip_version = o.strip_version;
    std::string error;
    bool ok;
    try {
        ok = join_files(files, rules, rows, &error);
    } catch (const std::bad_alloc &) {
        // Only a pair is named in full; for more files the message gives their number.
        if (names.size() == 2)
            die("out of memory joining %s and %s (%s)", shown_name(names[0]), shown_name(names[1]),
                kMemoryNote);
        die("out of memory joining the %zu -join files (%s)", names.size(), kMemoryNote);
    }
    if (!ok) die("%s", error.c_str());
    report->filled = rows->filled;
}

namespace {

// A file named twice (or under two names) is read twice: its items repeat
// themselves, which the warning on repeated identifiers alone would show as
// "t.tsv:2, first on t.tsv:2".
void warn_files_given_twice(const options &o) {
    // Each file is compared with those before it, by device and inode, so another path or a link
    // to the same file is found too. Standard input and names that cannot be examined are left
    // out.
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
            // One warning for each later file, against its earliest match: a file given three
            // times is reported as files 1 and 2, then as 1 and 3.
            break;
        }
    }
}

}  // namespace

void report_reading(const options &o, const table &t, const input_report &report) {
    for (const std::string &w : report.warnings) std::fprintf(stderr, "quorvel-table: %s\n", w.c_str());
    // files and notes run in parallel: entry f of both belongs to the same input.
    for (size_t f = 0; f < t.files.size(); f++)
        report_file(o, shown_name(t.files[f].c_str()), t.notes[f]);
    if (o.join[0]) {
        const size_t files = o.join_files.size();
        // filled[i] counts what file i lacked, so the identifiers came from elsewhere: with two
        // files, from file 1 - i, which is the other one. With more files no single source can be
        // named.
        for (size_t i = 0; i < report.filled.size(); i++)
            if (report.filled[i])
                std::fprintf(stderr,
                             "quorvel-table: -join-missing zero: %zu identifier%s of %s not in "
                             "%s counted as 0 there\n",
                             report.filled[i], report.filled[i] == 1 ? "" : "s",
                             files == 2 ? shown_name(o.join_files[1 - i]) : "the other files",
                             shown_name(o.join_files[i]));
        // The joined route never searched for repeats, so there is nothing below for it to report.
        return;
    }
    warn_files_given_twice(o);
    const repeats &r = report.repeated;
    // The count covers all repeating items, but only the first is shown, with the line it repeats.
    // Its identifier is printed by length, as id() returns one along with the pointer.
    if (r.count) {
        size_t len;
        const char *id = t.id(r.first, &len);
        std::fprintf(stderr,
                     "quorvel-table: warning: %zu item%s repeat%s an earlier item's identifier, "
                     "the first \"%.*s\" (%s:%llu, first on %s:%llu)\n",
                     r.count, r.count == 1 ? "" : "s", r.count == 1 ? "s" : "",
                     static_cast<int>(len), id, shown_name(t.files[t.file[r.first]].c_str()),
                     static_cast<unsigned long long>(t.line[r.first]),
                     shown_name(t.files[t.file[r.earlier]].c_str()),
                     static_cast<unsigned long long>(t.line[r.earlier]));
    }
}

// The totals are summed from the table only when -diff replaced them as the sizes; otherwise there
// is nothing to compare.
void report_sizes(const options &o, const table &t) {
    if (!o.diff) return;
    uint64_t totals[2];
    column_totals(t, totals);
    report_size_totals(o, totals);
}

void report_size_totals(const options &o, const uint64_t totals[2]) {
    if (!o.diff) return;
    // The sign is tested before the cast, since a negative size would become a huge unsigned
    // number. A size equal to its total is accepted: only a smaller one counts as below.
    const bool below[2] = {o.n1 >= 0 && static_cast<uint64_t>(o.n1) < totals[0],
                           o.n2 >= 0 && static_cast<uint64_t>(o.n2) < totals[1]};
    // The usual slip is giving millions: with a column total of 12500000, a size of 12 is below it
    // and draws the warning with this hint.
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
