/*
 * Parses lines of an id and two counts, separated by tabs, and appends them to a table that may
 * already hold other files. read_table cuts a large input at line ends and has parse_region fill a
 * separate region for each piece in parallel, with line numbers and text offsets that start
 * afresh. It then goes through the regions in order to find the first error and to sum the
 * offsets, and copies them side by side into the table. Items are appended only after all regions
 * have passed, so a bad input adds none, though its name stays in the list of files.
 */
#include "table_reader.h"

#include "parallel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An empty range counts as blank, so parse_region may read the first character of any line that is
// not.
bool is_blank(const char *begin, const char *end) {
    for (const char *c = begin; c < end; c++)
        if (*c != ' ' && *c != '\t') return false;
    return true;
}

// Anything strtod reads in full: a header's column names are not numbers,
// while "-5" or "2.5" are numbers, just not counts.
bool looks_numeric(const char *begin, const char *end) {
    // strtod needs a terminated string and the input has none, hence the copy. The limit of 200
    // keeps it within buf; a longer field counts as not numeric.
    if (begin == end || end - begin > 200) return false;
    char buf[256];
    std::memcpy(buf, begin, static_cast<size_t>(end - begin));
    buf[end - begin] = '\0';
    char *stop;
    std::strtod(buf, &stop);
    return stop != buf && *stop == '\0';
}

std::string field_text(const char *begin, const char *end) {
    std::string s(begin, static_cast<size_t>(end - begin > 60 ? 60 : end - begin));
    if (end - begin > 60) s += "...";
    return s;
}

}  // namespace

const char *shown_name(const char *name) {
    return std::strcmp(name, "-") == 0 ? "standard input" : name;
}

// Takes digits only: no sign, blank or point. Ten characters are enough for 2147483647 and keep v
// far from overflowing 64 bits; "2147483648" passes the length test and fails the one on the
// value. Leading zeros count towards the ten. *out is set only on success.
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
    // Lines seen so far, skipped ones included, since read_table adds these up to number the lines
    // of the next region.
    uint64_t lines = 0;
    bool content = false;  // saw a line that is neither blank nor a comment
    uint64_t bad_line = 0;
    std::string what;
    uint64_t header_line = 0;  // 0: no header
    std::string header_text;
};

bool parse_region(const char *p, const char *end, bool first, uint32_t file_index, region *r) {
    table &t = r->items;
    uint64_t line = 0;
    // Returns false so that a caller can record the error and leave in one statement.
    auto fail = [&](const std::string &what) {
        r->bad_line = line;
        r->what = what;
        return false;
    };
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *next = eol ? eol + 1 : end;
        const char *stop = eol ? eol : end;
        // Drops the carriage return of a CRLF line end, which would otherwise make the second
        // count invalid.
        if (stop > p && stop[-1] == '\r') stop--;
        line++;
        r->lines = line;
        const char *begin = p;
        p = next;
        // A comment has its # in the very first column. Skipped lines have already been counted,
        // so reported line numbers match the file.
        if (is_blank(begin, stop) || *begin == '#') continue;
        r->content = true;
        const size_t length = static_cast<size_t>(stop - begin);
        // Must come before looks_numeric, whose strtod stops at a NUL: "5", a NUL and more text
        // would pass for the number 5.
        if (std::memchr(begin, '\0', length)) return fail("a NUL byte in the line");
        const char *tab1 = static_cast<const char *>(std::memchr(begin, '\t', length));
        const char *tab2 = tab1 ? static_cast<const char *>(std::memchr(tab1 + 1, '\t', static_cast<size_t>(stop - tab1 - 1))) : nullptr;
        const char *tab3 = tab2 ? static_cast<const char *>(std::memchr(tab2 + 1, '\t', static_cast<size_t>(stop - tab2 - 1))) : nullptr;
        // Exactly two tabs are wanted. The fields are counted only for the message: a line with
        // one tab reports 2.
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
        // A header needs both count columns to be non-numeric. With "2.5" or "-5" in either, the
        // line is taken for data and refused below, not silently dropped as a header.
        if (was_first && !looks_numeric(xb, xe) && !looks_numeric(yb, ye)) {
            r->header_line = line;
            r->header_text.assign(begin, stop);
            continue;
        }
        int32_t x, y;
        if (!parse_count_field(xb, xe, &x))
            return fail("count \"" + field_text(xb, xe) + "\" is not a whole number from 0 to 2147483647");
        if (!parse_count_field(yb, ye, &y))
            return fail("count \"" + field_text(yb, ye) + "\" is not a whole number from 0 to 2147483647");
        t.id_text.insert(t.id_text.end(), begin, tab1);
        // The ids are stored end to end without separators, and id_end holds where each one stops:
        // "ab" and "c" give the text "abc" with ends 2 and 3.
        t.id_end.push_back(t.id_text.size());
        t.x.push_back(x);
        t.y.push_back(y);
        t.line.push_back(static_cast<uint32_t>(line));
        t.file.push_back(file_index);
    }
    return true;
}

}  // namespace

bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error,
                int threads, bool may_have_header) {
    const uint32_t file_index = static_cast<uint32_t>(t.files.size());
    t.files.push_back(name);
    const char *end = data + size;

    // Pieces that end with a line; large inputs are parsed on several threads.
    std::vector<const char *> cut{data};
    const size_t pieces = size < (1u << 20) ? 1 : static_cast<size_t>(std::max(1, threads));
    for (size_t k = 1; k < pieces; k++) {
        // The target may fall inside a line, so the cut moves past the next newline. A long line
        // can carry one cut beyond the next target; the max keeps the cuts from running backwards.
        const char *c = std::max(cut.back(), data + size * k / pieces);
        const char *eol = static_cast<const char *>(std::memchr(c, '\n', static_cast<size_t>(end - c)));
        if (!eol) break;
        cut.push_back(eol + 1);
    }
    cut.push_back(end);
    std::vector<region> regions(cut.size() - 1);
    // Chars rather than bools: the elements of std::vector<bool> share words, and the threads
    // write theirs at the same time.
    std::vector<char> ok(regions.size());
    parallel_for(regions.size(), static_cast<int>(regions.size()), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            ok[k] = parse_region(cut[k], cut[k + 1], k == 0 && may_have_header, file_index,
                                 &regions[k]);
    });
    // Only the first piece looked for a header: if it held no content at
    // all, the header may stand in a later one.
    if (regions.size() > 1 && ok[0] && !regions[0].content) {
        // A later region may have refused the header as a bad count, so all results are dropped
        // and the whole input is parsed again as one region.
        regions.assign(1, region{});
        ok.assign(1, parse_region(data, end, may_have_header, file_index, &regions[0]));
    }

    // Check the pieces in order; then copy them into place side by side.
    std::vector<uint64_t> line_offset(regions.size() + 1, 0), item_offset(regions.size() + 1, 0),
        text_offset(regions.size() + 1, 0);
    // Going in order reports the earliest bad line even if several regions failed. The regions
    // before it were parsed to their ends, so their line counts are complete: after 1000 lines,
    // bad_line 5 is shown as 1005.
    for (size_t k = 0; k < regions.size(); k++) {
        const region &r = regions[k];
        const uint64_t offset = line_offset[k];
        // The table keeps line numbers in 32 bits; this check makes the narrowing casts below
        // exact.
        if (offset + r.lines > UINT32_MAX) {
            *error = std::string(shown_name(name)) + ": more than 4294967295 lines";
            return false;
        }
        if (!ok[k]) {
            char head[32];
            std::snprintf(head, sizeof head, ":%llu: ",
                          static_cast<unsigned long long>(offset + r.bad_line));
            *error = std::string(shown_name(name)) + head + r.what;
            return false;
        }
        line_offset[k + 1] = offset + r.lines;
        item_offset[k + 1] = item_offset[k] + r.items.size();
        text_offset[k + 1] = text_offset[k] + r.items.id_text.size();
    }
    // Only the first region can have a header, and its line offset is 0, so the number needs no
    // shift.
    if (regions[0].header_line)
        t.headers.push_back(header_line{file_index, static_cast<uint32_t>(regions[0].header_line),
                                        regions[0].header_text});
    const size_t items0 = t.size(), text0 = t.id_text.size();
    const size_t items = items0 + item_offset.back();
    // All resizing is done before the threads start. Each then fills its own range of the arrays,
    // and nothing is reallocated under them.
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
                // Shifts an end within the region to one within the whole text: with 100
                // characters before the region, an end of 2 becomes 102.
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
