#include "input/table_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <quorvel/quorvel.hpp>

namespace {

std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// The first line split, with what its fields are named by.
struct first_fields {
    std::vector<field> fields;
    std::vector<std::string> heads;  // the fields as text
    std::vector<std::string> names;  // by item field: heads shifted past R's row-name column
};

// The separator among the usual ones that splits a line of one field in
// several: a file of another separator, read without its option.
std::string separator_hint(char current, const char *begin, const char *stop) {
    std::vector<field> fields;
    std::string scratch, what;
    for (char c : {',', ';', '\t', ' '}) {
        if (c == current || !split_fields(begin, stop, c, &fields, &scratch, &what)) continue;
        if (fields.size() >= 2)
            return "; the line looks " + separator_name(c) + ": " + separator_option(c) + " reads it";
    }
    return "";
}

// A kept column is written once, beside the identifier and the counts:
// not the identifier itself, not a library's column, not twice (their
// names would repeat in the table's header).
bool keep_is_new(const std::string &column, int index, const layout &lay, std::string *what) {
    const char *is = nullptr;
    if (index == lay.id) is = "is the identifier column, written first already";
    for (int l = 0; l < 2; l++)
        for (int f : lay.library[l])
            if (f == index) is = l == 0 ? "is library 1's column, written as x already"
                                        : "is library 2's column, written as y already";
    for (int k : lay.keep)
        if (k == index) is = "is kept once already";
    if (!is) return true;
    *what = "-keep " + column + ": column " + std::to_string(index + 1) + " " + is;
    return false;
}

// Nor may its header name be one of the table's own columns.
bool keep_name_is_free(const std::string &column, const std::string &name, std::string *what) {
    static const char *const own[] = {"id",          "x",           "y",
                                      "p_lower",     "p_upper",     "p_two_sided",
                                      "q_value",     "lower",       "upper",
                                      "change",      "log2_fold_change", "log2_mean_cpm",
                                      "log10_p"};
    for (const char *n : own)
        if (name == n) {
            *what = "-keep " + column + ": its name \"" + name +
                    "\" is one of the table's own columns";
            return false;
        }
    return true;
}

// One column of the lines, by the column-list rule of every front end.
bool resolve(const std::string &column, const layout &lay, const first_fields &ff, int *index,
             std::string *what) {
    std::vector<int> columns;
    if (!quorvel::resolve_column_entry(column, ff.names, lay.fields, &columns, what)) return false;
    if (columns.size() != 1) {
        *what = "\"" + column + "\" names " + std::to_string(columns.size()) +
                " columns where one is due (quote a name holding \"+\": \"" + column + "\")";
        return false;
    }
    *index = columns[0];
    return true;
}

// The two libraries' columns: 2 and 3 of a table of three (2 of a -join
// file) unless the caller chose them.
bool resolve_libraries(const read_options &o, const first_fields &ff, const text_line &first,
                       layout *lay, std::string *what) {
    if (o.count_columns[0].empty()) {
        const int wanted = o.one_count ? 2 : 3;
        if (lay->fields > wanted && !o.one_count) {
            *what = separator_name(o.separator) + " lines of " + std::to_string(lay->fields) +
                    " fields: choose the two libraries with -columns A,B";
            return false;
        }
        if (lay->fields != wanted) {
            *what = field_count_message(o.separator, wanted, o.one_count, lay->fields);
            if (lay->fields == 1)
                *what += separator_hint(o.separator, first.begin, first.stop);
            else if (o.one_count && lay->fields > 2)
                *what += std::string("; choose the count column with -columns C (and the identifier's "
                                     "with -id C)") +
                         (ff.heads[0] == "N_unmapped"
                              ? ": STAR's ReadsPerGene.out.tab counts unstranded in column 2, the "
                                "first read strand in 3, the second in 4"
                              : "");
            else if (lay->fields == 2 && !o.one_count && o.separator == '\t')
                *what += "; a file of identifiers and one count (htseq-count) holds one library: "
                         "-join FILE1 FILE2 pairs two of them";
            return false;
        }
        lay->library[0] = {1};
        lay->library[1] = o.one_count ? std::vector<int>{} : std::vector<int>{2};
        return true;
    }
    lay->chosen = true;
    std::vector<int> all;
    for (int l = 0; l < 2; l++) {
        if (l == 1 && o.one_count) break;  // a -join file's one count
        std::vector<int> columns;
        if (!quorvel::resolve_column_entry(o.count_columns[l], ff.names, lay->fields, &columns, what))
            return false;
        for (int index : columns) {
            if (std::find(all.begin(), all.end(), index) != all.end()) {
                *what = "-columns names the same column twice";
                return false;
            }
            all.push_back(index);
            lay->library[l].push_back(index);
        }
    }
    return true;
}

bool by_name(const read_options &o) {
    auto named = [](const std::string &entry) {
        return !entry.empty() && !quorvel::column_entry_by_number(entry);
    };
    if (named(o.count_columns[0]) || named(o.count_columns[1]) || named(o.id_column)) return true;
    return std::any_of(o.keep.begin(), o.keep.end(), named);
}

// A header when asked for, when columns are chosen by name or the first
// line is one field short (R's row names), and otherwise when no count
// field of the first line is a number.
bool decide_header(const read_options &o, const first_fields &ff, bool row_names,
                   const layout &lay) {
    if (o.header != header_rule::guess) return o.header == header_rule::always;
    if (by_name(o) || row_names) return true;
    for (const std::vector<int> &columns : lay.library)
        for (int i : columns) {
            const field &f = ff.fields[static_cast<size_t>(i)];
            if (looks_numeric(f.begin, f.end)) return false;
        }
    return true;
}

// A header that differs from an earlier file's, in a table of three
// columns read by position: its own names place the columns where they
// name the same ones (id ctrl treat, then id treat ctrl).
bool same_columns_as_earlier(const read_options &o, const first_fields &ff, layout *lay,
                             std::string *what) {
    const std::vector<std::string> &e = o.earlier_header;
    if (e.empty() || ff.names == e || !o.count_columns[0].empty() || by_name(o) || o.one_count)
        return true;
    auto place = [&](const std::string &name) {
        const auto at = std::find(ff.names.begin(), ff.names.end(), name);
        return at == ff.names.end() || std::count(ff.names.begin(), ff.names.end(), name) > 1
                   ? -1
                   : static_cast<int>(at - ff.names.begin());
    };
    const int x = e.size() == 3 ? place(e[1]) : -1, y = e.size() == 3 ? place(e[2]) : -1;
    if (x < 0 || y < 0 || lay->fields != 3) {
        *what = "its header (" + joined(ff.names) + ") does not name the columns of the header of " +
                o.earlier_place + " (" + joined(e) + "), and files are not read by position where " +
                "their headers differ: -columns 2,3 reads every file so, -columns A,B by each " +
                "file's names";
        return false;
    }
    const int id = place(e[0]);
    lay->library[0] = {x};
    lay->library[1] = {y};
    lay->id = id >= 0 ? id : 3 - x - y;  // else the one column left
    lay->chosen = true;
    return true;
}

}  // namespace

std::string field_count_message(char separator, int wanted, bool one_count, int found) {
    return "expected " + std::to_string(wanted) + " " + separator_name(separator) +
           " fields" + (one_count ? " (identifier, count)" : "") + ", found " +
           std::to_string(found);
}

bool decide_layout(const text_line &first, const text_line &second, const read_options &o,
                   layout *lay, std::string *what) {
    first_fields ff;
    std::string scratch;
    if (!split_fields(first.begin, first.stop, o.separator, &ff.fields, &scratch, what)) {
        *what += separator_hint(o.separator, first.begin, first.stop);
        return false;
    }
    for (const field &f : ff.fields) ff.heads.emplace_back(f.begin, f.end);
    int second_fields = -1;
    if (second.begin) {
        std::vector<field> item;
        std::string scratch2, what2;
        if (split_fields(second.begin, second.stop, o.separator, &item, &scratch2, &what2))
            second_fields = static_cast<int>(item.size());
    }
    if (by_name(o) && o.header == header_rule::never) {
        *what = "columns are chosen by name, but -no-header reads no header";
        return false;
    }
    const int first_count = static_cast<int>(ff.fields.size());
    // A header one field short of the items: the first column holds row
    // names (R's write.table).
    const bool row_names =
        o.header != header_rule::never && second_fields == first_count + 1 &&
        (o.header == header_rule::always ||
         std::none_of(ff.fields.begin(), ff.fields.end(),
                      [](const field &f) { return looks_numeric(f.begin, f.end); }));
    lay->separator = o.separator;
    lay->fields = row_names ? second_fields : first_count;
    const size_t shift = row_names ? 1 : 0;
    ff.names.assign(static_cast<size_t>(lay->fields), std::string());
    for (size_t i = 0; i < ff.heads.size() && i + shift < ff.names.size(); i++)
        ff.names[i + shift] = ff.heads[i];
    if (!resolve_libraries(o, ff, first, lay, what)) return false;
    if (!o.id_column.empty() && !resolve(o.id_column, *lay, ff, &lay->id, what)) return false;
    for (const std::string &column : o.keep) {
        int index;
        if (!resolve(column, *lay, ff, &index, what)) return false;
        if (!keep_is_new(column, index, *lay, what)) return false;
        if (!keep_name_is_free(column, ff.names[static_cast<size_t>(index)], what)) return false;
        lay->keep.push_back(index);
    }
    lay->header = decide_header(o, ff, row_names, *lay);
    if (lay->header) lay->names = ff.names;
    return !lay->header || same_columns_as_earlier(o, ff, lay, what);
}
