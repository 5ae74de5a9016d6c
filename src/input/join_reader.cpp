/*
 * Pairs the rows of two one-count tables by identifier, through a hash map over the second. Each
 * file is first read into a table of its own and refused if an identifier repeats, so t stays
 * untouched until both have passed. The first file's rows are then added in order, each marking
 * its partner, and a last pass takes up the second file's unmarked rows.
 */
#include "input/join_reader.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/repeats.h"

namespace {

// One file's rows, its identifiers each once.
bool read_counts(const join_input &in, const read_options &o, table *rows, std::string *error) {
    read_options one = o;
    // With one count a line the reader leaves y at 0, so both files' counts stand in x.
    one.one_count = true;
    if (!read_table(in.name, in.data, in.size, *rows, error, 1, one)) return false;
    const repeats r = find_repeats(*rows);
    if (r.count) {
        size_t len;
        const char *id = rows->id(r.first, &len);
        *error = std::string(shown_name(in.name)) + ":" + std::to_string(rows->line[r.first]) +
                 ": identifier \"" + std::string(id, len) + "\" appears twice (first on line " +
                 std::to_string(rows->line[r.earlier]) + ")";
        return false;
    }
    return true;
}

std::string_view id_of(const table &t, size_t i) {
    size_t len;
    const char *id = t.id(i, &len);
    return std::string_view(id, len);
}

}  // namespace

bool join_tables(const join_input files[2], const read_options &o, bool missing_zero, table &t,
                 size_t filled[2], std::string *error) {
    table rows[2];
    for (int i = 0; i < 2; i++)
        if (!read_counts(files[i], o, &rows[i], error)) return false;
    // Taken before the names are added: t may already hold files, and the rows refer to these two
    // as file0 and file0 + 1.
    const uint32_t file0 = static_cast<uint32_t>(t.files.size());
    for (int i = 0; i < 2; i++) {
        t.files.push_back(files[i].name);
        t.notes.push_back(rows[i].notes[0]);
    }
    // The keys are views into the identifier text of rows[1], which must not change while the map
    // is in use.
    std::unordered_map<std::string_view, size_t> second;
    second.reserve(rows[1].size());
    for (size_t j = 0; j < rows[1].size(); j++) second.emplace(id_of(rows[1], j), j);
    std::vector<char> paired(rows[1].size(), 0);
    auto missing = [&](int in, const table &from, size_t i) {
        *error = std::string(shown_name(files[in].name)) + ": no line for \"" +
                 std::string(id_of(from, i)) + "\" (" + shown_name(files[1 - in].name) + ":" +
                 std::to_string(from.line[i]) + "); -join-missing zero counts it as 0";
        return false;
    };
    filled[0] = filled[1] = 0;
    for (size_t i = 0; i < rows[0].size(); i++) {
        const std::string_view id = id_of(rows[0], i);
        const auto at = second.find(id);
        int32_t y = 0;
        if (at == second.end()) {
            if (!missing_zero) return missing(1, rows[0], i);
            // Counted for the file that lacks the identifier: one found only in files[0] raises
            // filled[1].
            filled[1]++;
        } else {
            paired[at->second] = 1;
            y = rows[1].x[at->second];
        }
        t.add(id.data(), id.size(), rows[0].x[i], y, rows[0].line[i], file0);
    }
    for (size_t j = 0; j < rows[1].size(); j++) {
        if (paired[j]) continue;
        if (!missing_zero) return missing(0, rows[1], j);
        filled[0]++;
        const std::string_view id = id_of(rows[1], j);
        t.add(id.data(), id.size(), 0, rows[1].x[j], rows[1].line[j], file0 + 1);
    }
    return true;
}
