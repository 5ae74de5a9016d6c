#include "input/table_layout.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool is_number_word(const std::string &s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// "a+b" as {"a", "b"}.
std::vector<std::string> summed_columns(const std::string &columns) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t plus = columns.find('+', from);
        parts.push_back(columns.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
        if (plus == std::string::npos) return parts;
        from = plus + 1;
    }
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

// A column of the lines, by number (from 1) or by its name in the header:
// exactly, or by the file name alone of a path (featureCounts names its
// columns by the BAM files as given, "/data/run42/ctrl_1.bam").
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

bool resolve(const std::string &column, const layout &lay, const first_fields &ff, int *index,
             std::string *what) {
    if (is_number_word(column)) {
        const long v = std::atol(column.c_str());
        if (v < 1 || v > lay.fields) {
            *what = "there is no column " + column + " (the lines have " + std::to_string(lay.fields) +
                    " fields)";
            return false;
        }
        *index = static_cast<int>(v - 1);
        return true;
    }
    std::vector<int> exact, by_file;
    for (size_t i = 0; i < ff.names.size(); i++) {
        const std::string &n = ff.names[i];
        if (n == column) exact.push_back(static_cast<int>(i));
        else if (n.size() > column.size() && n[n.size() - column.size() - 1] == '/' &&
                 n.compare(n.size() - column.size(), column.size(), column) == 0)
            by_file.push_back(static_cast<int>(i));
    }
    if (exact.size() > 1) {
        *what = "two columns are named \"" + column + "\" in the header";
        return false;
    }
    if (exact.empty() && by_file.size() > 1) {
        std::vector<std::string> which;
        for (int i : by_file) which.push_back(ff.names[static_cast<size_t>(i)]);
        *what = "several columns end in /" + column + " (" + joined(which) + "): name one in full";
        return false;
    }
    if (exact.empty() && by_file.empty()) {
        *what = "no column named \"" + column + "\" in the header (" + joined(ff.heads) + ")";
        return false;
    }
    *index = exact.empty() ? by_file[0] : exact[0];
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
    for (int l = 0; l < 2; l++)
        for (const std::string &column : summed_columns(o.count_columns[l])) {
            int index;
            if (!resolve(column, *lay, ff, &index, what)) return false;
            if (std::find(all.begin(), all.end(), index) != all.end()) {
                *what = "-columns names the same column twice";
                return false;
            }
            all.push_back(index);
            lay->library[l].push_back(index);
        }
    return true;
}

bool by_name(const read_options &o) {
    auto named = [](const std::string &columns) {
        for (const std::string &c : summed_columns(columns))
            if (!c.empty() && !is_number_word(c)) return true;
        return false;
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
    return true;
}
