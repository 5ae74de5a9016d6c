/*
 * Pairs the rows of several count files by identifier, giving one count for each file and
 * identifier. join_files() reads the files through read_counts(), which maps each identifier to
 * its row and refuses duplicates. It then counts the identifiers that the files share, and last
 * walks the files in order, writing each identifier once. The maps hold views and not copies, so
 * the tables behind them have to stay unchanged until the output strings are made.
 * add_joined_pair() appends a joined result to a table.
 */
#include "input/join_reader.h"

#include <string_view>
#include <unordered_map>

namespace {

// "ENSG00000100007.12" without its version: the identifier up to a last
// "." followed by digits alone; unchanged where there is none.
std::string_view base_id(std::string_view id) {
    // The last "." decides, so "A.1.2" gives "A.1" and not "A".
    const size_t dot = id.rfind('.');
    // A "." in front would leave an empty identifier, and one at the end has no digits after it:
    // ".5" and "A." stay whole.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == id.size()) return id;
    for (size_t i = dot + 1; i < id.size(); i++)
        if (id[i] < '0' || id[i] > '9') return id;
    return id.substr(0, dot);
}

// base_id() can only cut off the end, so comparing lengths is enough.
bool has_version(std::string_view id) { return base_id(id).size() != id.size(); }

std::string_view id_of(const table &t, size_t i) {
    size_t len;
    const char *id = t.id(i, &len);
    return std::string_view(id, len);
}

// One file's rows and where each identifier (or its base) stands.
struct file_rows {
    table rows;
    // The keys view the identifiers of `rows`, which must not change once this is filled.
    std::unordered_map<std::string_view, size_t> where;
};

bool read_counts(const join_input &in, bool strip, file_rows *f, std::string *error) {
    // A copy, so that one_count can be set without touching the caller's options.
    read_options one = in.options;
    one.one_count = true;
    if (!read_table(in.name, in.data, in.size, f->rows, error, 1, one)) return false;
    f->where.reserve(f->rows.size());
    for (size_t i = 0; i < f->rows.size(); i++) {
        const std::string_view id = strip ? base_id(id_of(f->rows, i)) : id_of(f->rows, i);
        // emplace() keeps an entry that is already there and returns it, which gives the earlier
        // row for the message. With `strip`, "A.1" and "A.2" both become "A", so the second is
        // refused although the file repeats nothing as written.
        const auto placed = f->where.emplace(id, i);
        if (!placed.second) {
            const size_t earlier = placed.first->second;
            *error = std::string(shown_name(in.name)) + ":" + std::to_string(f->rows.line[i]) +
                     ": identifier \"" + std::string(id_of(f->rows, i)) + "\" appears twice (first on line " +
                     std::to_string(f->rows.line[earlier]) + ")";
            if (strip)
                *error += " once version suffixes are left out (-strip-version), as \"" +
                          std::string(id_of(f->rows, earlier)) + "\"";
            return false;
        }
    }
    return true;
}

// Where version suffixes explain why `id` (of file `from`) is missing
// from file `in`: "; ... -strip-version ..." naming an example of each, or "".
std::string version_hint(const std::vector<join_input> &files, const std::vector<file_rows> &f, int in,
                         int from, std::string_view id) {
    const std::string_view base = base_id(id);
    // The map is keyed by identifiers as written when this is called, so bases have to be compared
    // row by row. The first match serves as the example.
    for (size_t j = 0; j < f[static_cast<size_t>(in)].rows.size(); j++) {
        const std::string_view other = id_of(f[static_cast<size_t>(in)].rows, j);
        if (other != id && base_id(other) == base && (has_version(id) || has_version(other)))
            return "; the identifiers differ by a version suffix (\"" + std::string(id) + "\" in " +
                   shown_name(files[static_cast<size_t>(from)].name) + ", \"" + std::string(other) +
                   "\" in " + shown_name(files[static_cast<size_t>(in)].name) +
                   "): -strip-version pairs them without it";
    }
    return "";
}

}  // namespace

bool join_files(const std::vector<join_input> &files, const join_rules &rules, joined_rows *out,
                std::string *error) {
    const size_t n = files.size();
    // Sized once and not grown, as each map views the table beside it.
    std::vector<file_rows> f(n);
    for (size_t k = 0; k < n; k++)
        if (!read_counts(files[k], rules.strip_version, &f[k], error)) return false;
    // `out` is left alone until every file has been read. A refusal further down can leave it
    // partly filled, so its rows count only after a true return.
    out->files.clear();
    out->notes.clear();
    for (size_t k = 0; k < n; k++) {
        out->files.push_back(files[k].name);
        out->notes.push_back(f[k].rows.notes[0]);
    }
    auto key = [&](size_t k, size_t i) {
        return rules.strip_version ? base_id(id_of(f[k].rows, i)) : id_of(f[k].rows, i);
    };
    // The identifiers in every file, for the refusal of -join-missing zero.
    size_t shared = 0;
    // An identifier in every file is also in the first, so walking the first file's rows finds
    // them all. This needs at least one file; with a single one, every row counts as shared.
    for (size_t i = 0; i < f[0].rows.size(); i++) {
        bool everywhere = true;
        for (size_t k = 1; k < n && everywhere; k++) everywhere = f[k].where.count(key(0, i)) != 0;
        shared += everywhere;
    }
    if (rules.missing_zero) {
        for (size_t k = 0; k < n; k++) {
            // Of 100 identifiers, 50 shared pass and 49 are refused. An empty file passes, as 0 >=
            // 0.
            if (2 * shared >= f[k].rows.size()) continue;
            *error = "-join-missing zero: only " + std::to_string(shared) + " of the " +
                     std::to_string(f[k].rows.size()) + " identifiers of " + shown_name(files[k].name) +
                     " are in " + (n == 2 ? "the other file" : "every file") +
                     " (fewer than half): the files do not count the same items, and a 0 would "
                     "stand for most counts";
            for (size_t j = 0; j < f[k].rows.size() && !rules.strip_version; j++) {
                // One other file is enough to look for an example. It exists, because a single
                // file shares all its rows with itself and does not get here.
                const size_t other = k == 0 ? 1 : 0;
                if (f[other].where.count(key(k, j))) continue;
                const std::string hint =
                    version_hint(files, f, static_cast<int>(other), static_cast<int>(k), key(k, j));
                if (!hint.empty()) {
                    *error += hint;
                    break;
                }
            }
            return false;
        }
    }
    out->ids.clear();
    out->counts.assign(n, std::vector<int32_t>());
    out->line.clear();
    out->file.clear();
    out->filled.assign(n, 0);
    std::unordered_map<std::string_view, char> taken;
    for (size_t k = 0; k < n; k++) {
        for (size_t i = 0; i < f[k].rows.size(); i++) {
            const std::string_view id = key(k, i);
            // An identifier already written for an earlier file has its counts from all files,
            // this one included, so its row is skipped here.
            if (k > 0 && !taken.emplace(id, 1).second) continue;
            if (k == 0 && n > 1) taken.emplace(id, 1);
            for (size_t m = 0; m < n; m++) {
                int32_t count = 0;
                if (m == k) {
                    count = f[k].rows.x[i];
                } else {
                    const auto at = f[m].where.find(id);
                    if (at != f[m].where.end()) {
                        count = f[m].rows.x[at->second];
                    } else if (!rules.missing_zero) {
                        // Without missing_zero, an identifier first met in a later file ends here
                        // at m == 0, since the first file lacks it.
                        const std::string_view written = id_of(f[k].rows, i);
                        *error = std::string(shown_name(files[m].name)) + ": no line for \"" +
                                 std::string(written) + "\" (" + shown_name(files[k].name) + ":" +
                                 std::to_string(f[k].rows.line[i]) + ")";
                        const std::string hint = rules.strip_version
                                                     ? std::string()
                                                     : version_hint(files, f, static_cast<int>(m),
                                                                    static_cast<int>(k), written);
                        *error += hint.empty() ? "; -join-missing zero counts it as 0" : hint;
                        return false;
                    } else {
                        // Each identifier is written once, so this counts identifiers and not
                        // lines.
                        out->filled[m]++;
                    }
                }
                out->counts[m].push_back(count);
            }
            // Copies the text, since the view's table goes away with `f` on return. With
            // strip_version this is the base.
            out->ids.emplace_back(id);
            out->line.push_back(f[k].rows.line[i]);
            out->file.push_back(static_cast<uint32_t>(k));
        }
    }
    return true;
}

void add_joined_pair(const joined_rows &rows, table &t) {
    // The table may hold files already, so the rows' file numbers are shifted: with 2 there
    // before, file 1 of the pair becomes 3. Both counts[0] and counts[1] are read, so `rows` must
    // come from at least two files.
    const uint32_t file0 = static_cast<uint32_t>(t.files.size());
    for (size_t k = 0; k < rows.files.size(); k++) {
        t.files.push_back(rows.files[k]);
        t.notes.push_back(rows.notes[k]);
    }
    for (size_t i = 0; i < rows.ids.size(); i++)
        t.add(rows.ids[i].data(), rows.ids[i].size(), rows.counts[0][i], rows.counts[1][i], rows.line[i],
              file0 + rows.file[i]);
}
