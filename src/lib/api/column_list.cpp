// Lists of columns as every front end takes them (-columns A,B, -keep,
// -id): the one rule for how a list is split, how a name that holds a
// comma or a "+" is written, and how an entry is told apart from a sum.
#include <quorvel/quorvel.hpp>

#include <algorithm>
#include <cstdint>

#include "util/whole_number.h"

namespace quorvel {

using fields::parse_digits;

namespace {

struct term {
    std::string text;
    bool quoted;
};

// A column's number: digits only, at most nine of them.
bool column_number(const std::string &s, uint64_t *number) {
    return s.size() <= 9 && parse_digits(s.data(), s.data() + s.size(), 999999999, number);
}

std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// An entry's terms, between the "+" outside quotes; false with *message
// on a quote left open or text after a closing quote.
bool split_terms(const std::string &entry, std::vector<term> *terms, std::string *message) {
    terms->clear();
    size_t at = 0;
    for (;;) {
        term t{std::string(), false};
        if (at < entry.size() && entry[at] == '"') {
            t.quoted = true;
            for (at++;; at++) {
                if (at >= entry.size()) {
                    *message = "the quote in \"" + entry + "\" is not closed";
                    return false;
                }
                if (entry[at] == '"') {
                    if (at + 1 < entry.size() && entry[at + 1] == '"') {
                        t.text += '"';
                        at++;
                        continue;
                    }
                    at++;
                    break;
                }
                t.text += entry[at];
            }
            if (at < entry.size() && entry[at] != '+') {
                *message = "text after the closing quote in " + entry +
                           ": a quoted name ends at its closing quote, and then comes \"+\", \",\" or the end";
                return false;
            }
        } else {
            const size_t plus = entry.find('+', at);
            t.text = entry.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
            at = plus == std::string::npos ? entry.size() : plus;
        }
        terms->push_back(t);
        if (at >= entry.size()) return true;
        at++;  // past the "+"
    }
}

// One column by number (unless quoted), by its name in the header, or by
// the file name alone of a path (featureCounts names its columns by the
// BAM files as given, "/data/run42/ctrl_1.bam").
bool resolve_term(const term &t, const std::vector<std::string> &names, int fields, int *index,
                  std::string *message) {
    const std::string &column = t.text;
    uint64_t v = 0;
    if (!t.quoted && column_number(column, &v)) {
        if (v < 1 || static_cast<int64_t>(v) > fields) {
            *message = "there is no column " + column + " (the lines have " + std::to_string(fields) +
                       " fields)";
            return false;
        }
        *index = static_cast<int>(v - 1);
        return true;
    }
    std::vector<int> exact, by_file;
    for (size_t i = 0; i < names.size(); i++) {
        const std::string &n = names[i];
        if (n == column)
            exact.push_back(static_cast<int>(i));
        else if (!column.empty() && n.size() > column.size() && n[n.size() - column.size() - 1] == '/' &&
                 n.compare(n.size() - column.size(), column.size(), column) == 0)
            by_file.push_back(static_cast<int>(i));
    }
    if (exact.size() > 1) {
        *message = "two columns are named \"" + column + "\" in the header";
        return false;
    }
    if (exact.empty() && by_file.size() > 1) {
        std::vector<std::string> which;
        for (int i : by_file) which.push_back(names[static_cast<size_t>(i)]);
        *message = "several columns end in /" + column + " (" + joined(which) + "): name one in full";
        return false;
    }
    if (exact.empty() && by_file.empty()) {
        *message = "no column named \"" + column + "\" in the header (" + joined(names) + ")";
        return false;
    }
    *index = exact.empty() ? by_file[0] : exact[0];
    return true;
}

}  // namespace

bool split_column_list(const std::string &list, std::vector<std::string> *entries,
                       std::string *message) {
    entries->clear();
    std::string entry;
    bool quoted = false;
    for (size_t i = 0; i <= list.size(); i++) {
        if (i == list.size() || (list[i] == ',' && !quoted)) {
            if (quoted) {
                *message = "the quote in \"" + list + "\" is not closed";
                return false;
            }
            if (entry.empty()) {
                *message = "\"" + list + "\" has an empty entry";
                return false;
            }
            entries->push_back(entry);
            entry.clear();
            continue;
        }
        if (list[i] == '"') quoted = !quoted;  // a doubled quote toggles twice
        entry += list[i];
    }
    std::vector<term> terms;
    for (const std::string &e : *entries)
        if (!split_terms(e, &terms, message)) return false;
    return true;
}

bool column_entry_by_number(const std::string &entry) {
    std::vector<term> terms;
    std::string message;
    if (!split_terms(entry, &terms, &message)) return false;
    uint64_t number = 0;
    for (const term &t : terms)
        if (t.quoted || !column_number(t.text, &number)) return false;
    return true;
}

bool resolve_column_entry(const std::string &entry, const std::vector<std::string> &names, int fields,
                          std::vector<int> *columns, std::string *message) {
    columns->clear();
    std::vector<term> terms;
    if (!split_terms(entry, &terms, message)) return false;
    const bool bare = entry.find('"') == std::string::npos;
    // Written bare, the entry may be one column's whole name ("WT+dox",
    // "CD4+"), which comes before a sum of its parts.
    int whole = -1;
    std::string ignored;
    if (bare && terms.size() > 1 && !resolve_term(term{entry, true}, names, fields, &whole, &ignored))
        whole = -1;
    std::vector<int> sum;
    std::string why;
    bool sums = true;
    for (const term &t : terms) {
        int index;
        if (!t.quoted && t.text.empty()) {
            sums = false;
            why = "no column named \"" + entry + "\" in the header (" + joined(names) + ")";
            break;
        }
        if (!resolve_term(t, names, fields, &index, &why)) {
            sums = false;
            break;
        }
        sum.push_back(index);
    }
    if (whole >= 0 && sums) {
        std::string parts, quoted;
        for (size_t k = 0; k < terms.size(); k++) {
            parts += (k ? " + " : "") + std::to_string(sum[k] + 1);
            quoted += (k ? "+\"" : "\"") + terms[k].text + "\"";
        }
        *message = "\"" + entry + "\" names column " + std::to_string(whole + 1) +
                   " and also the sum of columns " + parts + ": quote the name for the one column (\"" +
                   entry + "\" with its quotes; in a shell '\"" + entry + "\"') or its parts for the sum (" +
                   quoted + ")";
        return false;
    }
    if (whole >= 0) {
        columns->push_back(whole);
        return true;
    }
    if (!sums) {
        *message = why;
        return false;
    }
    *columns = sum;
    return true;
}

}  // namespace quorvel
