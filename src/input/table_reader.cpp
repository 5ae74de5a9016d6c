#include "input/table_reader.h"

#include "util/parallel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using quorvel::detail::parallel_for;

namespace {

bool is_blank(const char *begin, const char *end) {
    for (const char *c = begin; c < end; c++)
        if (*c != ' ' && *c != '\t') return false;
    return true;
}

}  // namespace

// Anything strtod reads in full, blanks around it aside: a header's column
// names are not numbers, while "-5", "2.5" or "7 " are numbers, just not
// counts.
bool looks_numeric(const char *begin, const char *end) {
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
    if (begin == end) return false;
    if (end - begin > 200) return *begin != '\0' && std::strchr("0123456789+-.", *begin);
    char buf[256];
    std::memcpy(buf, begin, static_cast<size_t>(end - begin));
    buf[end - begin] = '\0';
    char *stop;
    std::strtod(buf, &stop);
    return stop != buf && *stop == '\0';
}

namespace {

std::string field_text(const char *begin, const char *end) {
    std::string s(begin, static_cast<size_t>(end - begin > 60 ? 60 : end - begin));
    if (end - begin > 60) s += "...";
    return s;
}

const char *separator_name(char separator) {
    return separator == ',' ? "comma-separated" : "tab-separated";
}

// Where the fields of a table with more than three columns, or with
// quoted fields, stand: decided once from the header and the first item.
struct layout {
    char separator;
    int fields;      // in every item line
    int id, x, y;    // 0-based field numbers
    std::string x_name, y_name;  // for messages; empty when no header named them
};

}  // namespace

bool split_fields(const char *begin, const char *end, char separator, std::vector<field> *fields,
                  std::string *scratch, std::string *what) {
    fields->clear();
    // Unquoted text is never longer than the line: pointers into scratch
    // stay valid while it is filled.
    scratch->resize(static_cast<size_t>(end - begin));
    char *out = &(*scratch)[0];
    const char *p = begin;
    for (;;) {
        if (p < end && *p == '"') {
            // RFC 4180: a quoted field, "" standing for one quote.
            const char *from = out;
            for (p++;; p++) {
                if (p == end) {
                    *what = "a quoted field does not end on its line";
                    return false;
                }
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        *out++ = '"';
                        p++;
                        continue;
                    }
                    p++;
                    break;
                }
                *out++ = *p;
            }
            fields->push_back(field{from, out});
            if (p < end && *p != separator) {
                *what = "text after the closing quote of a field";
                return false;
            }
        } else {
            const char *stop = static_cast<const char *>(
                std::memchr(p, separator, static_cast<size_t>(end - p)));
            if (!stop) stop = end;
            fields->push_back(field{p, stop});
            p = stop;
        }
        if (p == end) return true;
        p++;  // the separator
    }
}


bool line_cursor::next() {
    if (p >= end) return false;
    const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    begin = p;
    stop = eol ? eol : end;
    if (stop > begin && stop[-1] == '\r') stop--;
    p = eol ? eol + 1 : end;
    return true;
}

bool line_cursor::content() const { return !is_blank(begin, stop) && *begin != '#'; }

const char CR_ONLY_MESSAGE[] =
    "its lines end in CR alone (old Mac line ends); convert them first, for example with tr "
    "'\\r' '\\n'";

bool cr_only_line_ends(const char *data, size_t size) {
    const char *nl = static_cast<const char *>(std::memchr(data, '\n', size));
    const char *cr = static_cast<const char *>(
        std::memchr(data, '\r', static_cast<size_t>((nl ? nl : data + size) - data)));
    return cr && cr + 1 != nl;
}

const char *shown_name(const char *name) {
    return std::strcmp(name, "-") == 0 ? "standard input" : name;
}

std::string cr_in_identifier(const char *begin, const char *end) {
    std::string shown;
    for (const char *c = begin; c < end && shown.size() < 60; c++) shown += *c == '\r' ? std::string("\\r") : std::string(1, *c);
    return "identifier \"" + shown + (end - begin > 60 ? "..." : "") +
           "\" holds a carriage return (CR), which the output cannot carry";
}

bool parse_count_field(const char *begin, const char *end, int32_t *out) {
    if (begin == end || end - begin > 10) return false;
    int64_t v = 0;
    for (const char *c = begin; c < end; c++) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
    }
    if (v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

namespace {

// The items of the lines in [p, end), numbered from 1. The first content
// line may be a header if `first`. On bad input returns false with the
// line's number and what is wrong with it.
struct region {
    table items;
    uint64_t lines = 0;
    bool content = false;  // saw a line that is neither blank nor a comment
    uint64_t bad_line = 0;
    std::string what;
    uint64_t header_line = 0;  // 0: no header
    std::string header_text;
};

std::string count_message(const field &f, const std::string &column) {
    std::string s = "count \"" + field_text(f.begin, f.end) + "\"";
    if (!column.empty()) s += " in column \"" + column + "\"";
    return s + " is not a whole number from 0 to 2147483647";
}

// Runs parse_line(begin, stop, line) on each content line of [p, end),
// counting the lines into r; stops at the first line that is rejected
// (parse_line sets r->what) or holds a NUL byte.
template <class Parse> bool parse_lines(const char *p, const char *end, region *r, Parse parse_line) {
    uint64_t line = 0;
    for (line_cursor c{p, end}; c.next();) {
        r->lines = ++line;
        if (!c.content()) continue;
        r->content = true;
        bool ok = true;
        if (std::memchr(c.begin, '\0', static_cast<size_t>(c.stop - c.begin))) {
            r->what = "a NUL byte in the line";
            ok = false;
        }
        if (!ok || !parse_line(c.begin, c.stop, line)) {
            r->bad_line = line;
            return false;
        }
    }
    return true;
}

// The items of the lines of [p, end) in a table of the given layout.
bool parse_region_fields(const char *p, const char *end, const layout &lay, uint32_t file_index,
                         region *r) {
    table &t = r->items;
    std::vector<field> fields;
    std::string scratch, what;
    auto fail = [&](const std::string &text) {
        r->what = text;
        return false;
    };
    return parse_lines(p, end, r, [&](const char *begin, const char *stop, uint64_t line) {
        if (!split_fields(begin, stop, lay.separator, &fields, &scratch, &what)) return fail(what);
        if (static_cast<int>(fields.size()) != lay.fields) {
            char text[96];
            std::snprintf(text, sizeof text, "expected %d %s fields, found %d", lay.fields,
                          separator_name(lay.separator), static_cast<int>(fields.size()));
            return fail(text);
        }
        int32_t x, y;
        const field &fx = fields[static_cast<size_t>(lay.x)], &fy = fields[static_cast<size_t>(lay.y)];
        if (!parse_count_field(fx.begin, fx.end, &x)) return fail(count_message(fx, lay.x_name));
        if (!parse_count_field(fy.begin, fy.end, &y)) return fail(count_message(fy, lay.y_name));
        const field &id = fields[static_cast<size_t>(lay.id)];
        // A quoted identifier may hold a tab, which would split the output row.
        if (std::memchr(id.begin, '\t', static_cast<size_t>(id.end - id.begin)))
            return fail("identifier \"" + field_text(id.begin, id.end) +
                        "\" holds a tab, which the output cannot carry");
        if (std::memchr(id.begin, '\r', static_cast<size_t>(id.end - id.begin)))
            return fail(cr_in_identifier(id.begin, id.end));
        t.add(id.begin, static_cast<size_t>(id.end - id.begin), x, y, static_cast<uint32_t>(line),
              file_index);
        return true;
    });
}

bool parse_region(const char *p, const char *end, bool first, uint32_t file_index, region *r) {
    table &t = r->items;
    auto fail = [&](const std::string &what) {
        r->what = what;
        return false;
    };
    return parse_lines(p, end, r, [&](const char *begin, const char *stop, uint64_t line) {
        const size_t length = static_cast<size_t>(stop - begin);
        const char *tab1 = static_cast<const char *>(std::memchr(begin, '\t', length));
        const char *tab2 = tab1 ? static_cast<const char *>(std::memchr(tab1 + 1, '\t', static_cast<size_t>(stop - tab1 - 1))) : nullptr;
        const char *tab3 = tab2 ? static_cast<const char *>(std::memchr(tab2 + 1, '\t', static_cast<size_t>(stop - tab2 - 1))) : nullptr;
        if (!tab2 || tab3) {
            int fields = 1;
            for (const char *c = begin; c < stop; c++) fields += *c == '\t';
            char what[96];
            std::snprintf(what, sizeof what, "expected 3 tab-separated fields, found %d", fields);
            return fail(what);
        }
        const char *xb = tab1 + 1, *xe = tab2, *yb = tab2 + 1, *ye = stop;
        const bool was_first = first;
        first = false;
        if (was_first && !looks_numeric(xb, xe) && !looks_numeric(yb, ye)) {
            r->header_line = line;
            r->header_text.assign(begin, stop);
            return true;
        }
        int32_t x, y;
        if (!parse_count_field(xb, xe, &x))
            return fail("count \"" + field_text(xb, xe) + "\" is not a whole number from 0 to 2147483647");
        if (!parse_count_field(yb, ye, &y))
            return fail("count \"" + field_text(yb, ye) + "\" is not a whole number from 0 to 2147483647");
        if (std::memchr(begin, '\r', static_cast<size_t>(tab1 - begin)))
            return fail(cr_in_identifier(begin, tab1));
        t.add(begin, static_cast<size_t>(tab1 - begin), x, y, static_cast<uint32_t>(line), file_index);
        return true;
    });
}

}  // namespace

namespace {

// The first content line (neither blank nor a comment) at or after p.
struct content_line {
    const char *begin = nullptr, *stop = nullptr, *next = nullptr;
    uint64_t number = 0;  // counted from the start of the data
};
content_line next_content(const char *p, const char *end, uint64_t number) {
    for (line_cursor c{p, end}; c.next();) {
        ++number;
        if (c.content()) return content_line{c.begin, c.stop, c.p, number};
    }
    return content_line{};
}

bool is_number_word(const std::string &s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::string joined(const std::vector<std::string> &names) {
    std::string s;
    for (const std::string &n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// Decides the layout of a table from its first two content lines; returns
// false with *what. *header tells whether the first line is a header.
bool decide_layout(const content_line &first, const content_line &second, const read_options &o,
                   layout *lay, bool *header, std::vector<std::string> *names, std::string *what) {
    std::vector<field> fields;
    std::string scratch;
    if (!split_fields(first.begin, first.stop, o.separator, &fields, &scratch, what)) return false;
    names->clear();
    for (const field &f : fields) names->emplace_back(f.begin, f.end);
    int n = static_cast<int>(fields.size());
    if (second.begin) {
        std::string scratch2, what2;
        std::vector<field> item;
        if (split_fields(second.begin, second.stop, o.separator, &item, &scratch2, &what2))
            n = static_cast<int>(item.size());
    }
    lay->separator = o.separator;
    lay->fields = n;
    const bool by_name = (!o.count_columns[0].empty() && !is_number_word(o.count_columns[0])) ||
                         (!o.count_columns[1].empty() && !is_number_word(o.count_columns[1])) ||
                         (!o.id_column.empty() && !is_number_word(o.id_column));
    // A header one field short of the items: the first column holds row
    // names (R's write.table).
    const bool row_names =
        o.may_have_header && static_cast<int>(names->size()) == n - 1 &&
        std::none_of(fields.begin(), fields.end(),
                     [](const field &f) { return looks_numeric(f.begin, f.end); });
    const int shift = row_names ? 1 : 0;
    auto resolve = [&](const std::string &column, int *index, std::string *shown) {
        if (is_number_word(column)) {
            const long v = std::atol(column.c_str());
            if (v < 1 || v > n) {
                *what = "there is no column " + column + " (the lines have " + std::to_string(n) +
                        " fields)";
                return false;
            }
            *index = static_cast<int>(v - 1);
            if (*index - shift >= 0 && *index - shift < static_cast<int>(names->size()))
                *shown = (*names)[static_cast<size_t>(*index - shift)];
            return true;
        }
        const auto at = std::find(names->begin(), names->end(), column);
        if (at == names->end()) {
            *what = "no column named \"" + column + "\" in the header (" + joined(*names) + ")";
            return false;
        }
        if (std::find(at + 1, names->end(), column) != names->end()) {
            *what = "two columns are named \"" + column + "\" in the header";
            return false;
        }
        *index = static_cast<int>(at - names->begin()) + shift;
        *shown = column;
        return true;
    };
    if (by_name && !o.may_have_header) {
        *what = "columns are chosen by name, but -no-header reads no header";
        return false;
    }
    std::string id_shown;
    if (o.count_columns[0].empty()) {
        if (n != 3) {
            char text[160];
            std::snprintf(text, sizeof text,
                          n < 3 ? "expected 3 %s fields, found %d"
                                : "%s lines of %d fields: choose the two libraries with "
                                  "-columns A,B",
                          separator_name(o.separator), n);
            *what = text;
            return false;
        }
        lay->x = 1;
        lay->y = 2;
    } else if (!resolve(o.count_columns[0], &lay->x, &lay->x_name) ||
               !resolve(o.count_columns[1], &lay->y, &lay->y_name)) {
        return false;
    }
    lay->id = 0;
    if (!o.id_column.empty() && !resolve(o.id_column, &lay->id, &id_shown)) return false;
    if (lay->x == lay->y) {
        *what = "-columns names the same column twice";
        return false;
    }
    if (!o.may_have_header) {
        *header = false;
    } else if (by_name || row_names) {
        *header = true;
    } else {
        // As in a table of three columns: a header when neither count field
        // of the first line is a number.
        const size_t x = static_cast<size_t>(lay->x), y = static_cast<size_t>(lay->y);
        *header = names->size() == static_cast<size_t>(n) &&
                  !looks_numeric(fields[x].begin, fields[x].end) &&
                  !looks_numeric(fields[y].begin, fields[y].end);
    }
    if (*header && !row_names && static_cast<int>(names->size()) != n) {
        char text[96];
        std::snprintf(text, sizeof text, "expected %d %s fields, found %d", n,
                      separator_name(o.separator), static_cast<int>(names->size()));
        *what = text;
        return false;
    }
    if (*header) {
        // Names for the count messages, where -columns gave numbers.
        if (lay->x_name.empty() && lay->x - shift >= 0) lay->x_name = (*names)[static_cast<size_t>(lay->x - shift)];
        if (lay->y_name.empty() && lay->y - shift >= 0) lay->y_name = (*names)[static_cast<size_t>(lay->y - shift)];
    } else {
        lay->x_name.clear();
        lay->y_name.clear();
    }
    return true;
}

bool has_quote(const content_line &c) {
    return c.begin && std::memchr(c.begin, '"', static_cast<size_t>(c.stop - c.begin));
}

}  // namespace

bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error,
                int threads, const read_options &o) {
    const uint32_t file_index = static_cast<uint32_t>(t.files.size());
    t.files.push_back(name);
    auto fail_at = [&](uint64_t line, const std::string &what) {
        *error = std::string(shown_name(name)) + (line ? ":" + std::to_string(line) : "") + ": " + what;
        return false;
    };
    // A UTF-8 byte-order mark is not part of the first field.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    if (size == 0) return true;  // (data may be null then)
    const char *end = data + size;
    if (cr_only_line_ends(data, size)) return fail_at(0, CR_ONLY_MESSAGE);

    const content_line first = next_content(data, end, 0);
    const content_line second = first.begin ? next_content(first.next, end, first.number) : content_line{};
    const bool plain = o.separator == '\t' && o.count_columns[0].empty() && o.id_column.empty() &&
                       !has_quote(first) && !has_quote(second);
    layout lay{};
    const char *start = data;
    uint64_t line_base = 0;
    bool generic = false;
    if (!plain || (first.begin && std::count(first.begin, first.stop, '\t') != 2)) {
        // More than three columns, quotes, commas, or columns chosen by the
        // user: the layout is decided once, from the first two lines.
        if (!first.begin) return true;
        bool header = false;
        std::vector<std::string> names;
        std::string what;
        if (!decide_layout(first, second, o, &lay, &header, &names, &what))
            return fail_at(first.number, what);
        generic = true;
        if (header) {
            std::string text;
            for (size_t i = 0; i < names.size(); i++) text += (i ? "\t" : "") + names[i];
            t.headers.push_back(header_line{file_index, static_cast<uint32_t>(first.number), text});
            start = first.next;
            line_base = first.number;
        }
    }

    // Pieces that end with a line; large inputs are parsed on several threads.
    std::vector<const char *> cut{start};
    const size_t span = static_cast<size_t>(end - start);
    const size_t pieces = span < (1u << 20) ? 1 : static_cast<size_t>(std::max(1, threads));
    for (size_t k = 1; k < pieces; k++) {
        const char *c = std::max(cut.back(), start + span * k / pieces);
        const char *eol = static_cast<const char *>(std::memchr(c, '\n', static_cast<size_t>(end - c)));
        if (!eol) break;
        cut.push_back(eol + 1);
    }
    cut.push_back(end);
    std::vector<region> regions(cut.size() - 1);
    std::vector<char> ok(regions.size());
    auto parse = [&](size_t k, const char *from, const char *to) {
        return generic ? parse_region_fields(from, to, lay, file_index, &regions[k])
                       : parse_region(from, to, k == 0 && o.may_have_header, file_index, &regions[k]);
    };
    parallel_for(regions.size(), static_cast<int>(regions.size()), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) ok[k] = parse(k, cut[k], cut[k + 1]);
    });
    // Only the first piece looked for a header: if it held no content at
    // all, the header may stand in a later one.
    if (!generic && regions.size() > 1 && ok[0] && !regions[0].content) {
        regions.assign(1, region{});
        ok.assign(1, parse(0, start, end));
    }

    // Check the pieces in order; then copy them into place side by side.
    std::vector<uint64_t> line_offset(regions.size() + 1, line_base),
        item_offset(regions.size() + 1, 0), text_offset(regions.size() + 1, 0);
    for (size_t k = 0; k < regions.size(); k++) {
        const region &r = regions[k];
        const uint64_t offset = line_offset[k];
        if (offset + r.lines > UINT32_MAX) return fail_at(0, "more than 4294967295 lines");
        if (!ok[k]) return fail_at(offset + r.bad_line, r.what);
        line_offset[k + 1] = offset + r.lines;
        item_offset[k + 1] = item_offset[k] + r.items.size();
        text_offset[k + 1] = text_offset[k] + r.items.id_text.size();
    }
    if (regions[0].header_line)
        t.headers.push_back(header_line{file_index, static_cast<uint32_t>(regions[0].header_line),
                                        regions[0].header_text});
    const size_t items0 = t.size(), text0 = t.id_text.size();
    const size_t items = items0 + item_offset.back();
    t.id_text.resize(text0 + text_offset.back());
    t.id_end.resize(items);
    t.x.resize(items);
    t.y.resize(items);
    t.line.resize(items);
    t.file.resize(items);
    parallel_for(regions.size(), static_cast<int>(regions.size()), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            const table &s = regions[k].items;
            const size_t at = items0 + item_offset[k];
            const uint64_t text_at = text0 + text_offset[k];
            std::copy(s.id_text.begin(), s.id_text.end(), t.id_text.begin() + text_at);
            for (size_t i = 0; i < s.size(); i++) {
                t.id_end[at + i] = text_at + s.id_end[i];
                t.line[at + i] = static_cast<uint32_t>(s.line[i] + line_offset[k]);
            }
            std::copy(s.x.begin(), s.x.end(), t.x.begin() + at);
            std::copy(s.y.begin(), s.y.end(), t.y.begin() + at);
            std::copy(s.file.begin(), s.file.end(), t.file.begin() + at);
        }
    });
    return true;
}

std::string file_list(const table &t) {
    std::string s;
    for (const std::string &f : t.files) {
        if (!s.empty()) s += ", ";
        s += shown_name(f.c_str());
    }
    return s;
}
