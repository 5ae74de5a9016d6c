/*
 * Turns the libraries listed for two groups into one group table: the items, and for each library
 * its group, label, source column and counts, held in parallel vectors that share one index. A
 * list is first split at its commas; later the table is filled either from joined files, one
 * library a file, or from the columns of a single matrix file. Both ways put the first group's
 * libraries before the second's. Only then are the source columns compared, so a library reached
 * through two different spellings is still refused.
 */
#include "front/quorvel_table/group_input.h"

#include <cstring>
#include <new>

#include "front/quorvel_table/read_input.h"
#include "input/input_bytes.h"
#include "util/whole_number.h"
#include "front/quorvel_table/read_input.h"

bool group_list(const char *text, std::vector<std::string> *libraries) {
    libraries->clear();
    for (const char *p = text;;) {
        const char *next = std::strchr(p, ',');
        libraries->emplace_back(p, next ? static_cast<size_t>(next - p) : std::strlen(p));
        // Tested before the end of the text, so an empty text, "a,,b" and "a," are all refused.
        // The list then still holds the entries up to and including the empty one.
        if (libraries->back().empty()) return false;
        if (!next) return true;
        p = next + 1;
    }
}

namespace {

read_options read_options_for(const options &o, const char *name, const std::string &a,
                              const std::string &b) {
    // The run's own options apply except for the two count columns, so one reading gives a as x
    // and b as y.
    read_options ro = read_options_of(o, name);
    ro.count_columns[0] = a;
    ro.count_columns[1] = b;
    return ro;
}

std::string label_of(const file_notes &n, int l) {
    const std::vector<int> &c = n.library[l];
    std::string text;
    for (int k : c) {
        text += (text.empty() ? "" : " + ") + std::to_string(k);
        // Column numbers count from 1 and names from 0: column 3 takes names[2].
        if (!n.names.empty()) text += ", " + n.names[static_cast<size_t>(k - 1)];
    }
    return (c.size() > 1 ? "columns " : "column ") + text;
}

// The -join file a group's entry names: the name as given, else the file
// name of a path, else its number in -join's order; -1 for none.
int joined_file(const options &o, const std::string &entry) {
    const std::vector<const char *> &names = o.join_files;
    for (size_t k = 0; k < names.size(); k++)
        if (entry == names[k]) return static_cast<int>(k);
    // A separate loop, so that a full match anywhere in the list wins over a file name match
    // earlier in it. Of two paths ending in the same file name, the first is taken.
    for (size_t k = 0; k < names.size(); k++) {
        const char *slash = std::strrchr(names[k], '/');
        if (slash && entry == slash + 1) return static_cast<int>(k);
    }
    uint64_t number;
    // Numbers come last, so a file actually named "2" is found by name. "2" otherwise gives index
    // 1, and "0" gives -1.
    if (quorvel::fields::parse_digits(entry.data(), entry.data() + entry.size(), names.size(), &number) &&
        number >= 1)
        return static_cast<int>(number - 1);
    return -1;
}

// -groups over -join's per-sample files: one library a file.
void read_joined_groups(const options &o, group_table *g, input_report *report) {
    std::vector<int> chosen;
    for (int k = 0; k < 2; k++)
        for (const std::string &entry : o.groups[k]) {
            const int f = joined_file(o, entry);
            if (f < 0) {
                std::string listed;
                for (const char *name : o.join_files) listed += (listed.empty() ? "" : ", ") + std::string(name);
                die("-groups: \"%s\" is not one of the -join files (%s), by name or number",
                    entry.c_str(), listed.c_str());
            }
            chosen.push_back(f);
            g->group.push_back(k);
            // Stored from 1, since 0 is the value the check for duplicates passes over.
            g->column.push_back(f + 1);
            g->label.push_back("file " + std::to_string(f + 1) + ", " + shown_name(o.join_files[static_cast<size_t>(f)]));
        }
    joined_rows rows;
    try {
        join_inputs(o, &rows, report);
        for (size_t k = 0; k < rows.files.size(); k++) {
            g->items.files.push_back(rows.files[k]);
            g->items.notes.push_back(rows.notes[k]);
        }
        for (size_t i = 0; i < rows.ids.size(); i++)
            g->items.add(rows.ids[i].data(), rows.ids[i].size(), 0, 0, rows.line[i], rows.file[i]);
        // Follows the order of the entries, not of the files, to stay in step with group, column
        // and label.
        for (int f : chosen) g->counts.push_back(rows.counts[static_cast<size_t>(f)]);
    } catch (const std::bad_alloc &) {
        die("out of memory joining the %zu -join files (%s)", o.join_files.size(), kMemoryNote);
    }
}

void read_matrix_groups(const options &o, group_table *g) {
    std::vector<std::string> names;
    for (int k = 0; k < 2; k++)
        for (const std::string &n : o.groups[k]) {
            names.push_back(n);
            g->group.push_back(k);
        }
    const size_t m = names.size();
    g->counts.assign(m, {});
    g->label.assign(m, "");
    g->column.assign(m, 0);
    const char *name = o.files[0];
    input_bytes in;
    std::string error;
    try {
        if (!in.load(name, o.threads, &error)) die("%s", error.c_str());
        // Libraries two at a time: (0, 1), (2, 3), ..., the last of an odd
        // number with the first.
        for (size_t first = 0; first < m; first += 2) {
            // Five libraries are read as (0, 1), (2, 3), (4, 0); the last reading just stores
            // library 0's same values again.
            const size_t second = first + 1 < m ? first + 1 : 0;
            if (names[first] == names[second])
                die("-groups: \"%s\" is named twice", names[first].c_str());
            table t;
            if (!read_table(name, in.text(), in.size(), t, &error, o.threads,
                            read_options_for(o, name, names[first], names[second])))
                die("%s", error.c_str());
            const file_notes &n = t.notes.back();
            for (int l = 0; l < 2; l++) {
                const size_t j = l == 0 ? first : second;
                g->label[j] = label_of(n, l);
                // A library summed from several columns has no single number and gets 0.
                g->column[j] = n.library[l].size() == 1 ? n.library[l][0] : 0;
                const int32_t *c = l == 0 ? t.x.data() : t.y.data();
                g->counts[j].assign(c, c + t.size());
            }
            // The items are kept from the first reading alone, and moved only after the counts
            // have been copied out of t.
            if (first == 0) g->items = std::move(t);
        }
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it", shown_name(o.files[0]));
    }
}

}  // namespace

void read_group_table(const options &o, group_table *g, input_report *report) {
    if (o.join[0]) {
        read_joined_groups(o, g, report);
    } else {
        read_matrix_groups(o, g);
    }
    const size_t m = g->group.size();
    // Each pair of libraries is compared once. A joined file given once by name and once as "2"
    // has column 2 both times and ends the run here.
    for (size_t a = 0; a < m; a++)
        for (size_t b = a + 1; b < m; b++)
            if (g->column[a] != 0 && g->column[a] == g->column[b])
                die("-groups: %s is %s", g->label[a].c_str(),
                    g->group[a] == g->group[b] ? "named twice in one group" : "in both groups");
}
