/*
 * Cuts a table's lines into fields, tests its text for line ends and numbers, and words the
 * messages about them. Fields are pointer pairs into the line itself or, when quoted, into the
 * caller's scratch string, so both must outlive their use. A byte-order mark has to be skipped
 * before the first line is split, or it would stay in that line's first field. No state is kept
 * between calls.
 */
#include "input/text_lines.h"

#include <cstdlib>
#include <cstring>

void skip_byte_order_mark(const char **data, size_t *size) {
    if (*size >= 3 && std::memcmp(*data, "\xEF\xBB\xBF", 3) == 0) {
        *data += 3;
        *size -= 3;
    }
}

bool has_lone_cr(const char *begin, const char *end) {
    for (const char *c = begin; c < end; c++) {
        c = static_cast<const char *>(std::memchr(c, '\r', static_cast<size_t>(end - c)));
        if (!c) return false;
        // The end test guards the read of c[1]. A CR as the last byte counts as lone, so a range
        // cut between CR and LF gives true.
        if (c + 1 == end || c[1] != '\n') return true;
    }
    return false;
}

const char CR_ONLY_MESSAGE[] =
    "its lines end in CR alone (old Mac line ends); convert them first, for example with tr "
    "'\\r' '\\n'";
const char CR_IN_LINE_MESSAGE[] =
    "the line holds line ends of CR alone (old Mac line ends); convert them first, for example "
    "with tr '\\r' '\\n'";
const char NUL_MESSAGE[] = "a NUL byte in the line";

bool split_fields(const char *begin, const char *end, char separator, std::vector<field> *fields,
                  std::string *scratch, std::string *what) {
    fields->clear();
    // Unquoted text is never longer than the line: pointers into scratch
    // stay valid while it is filled.
    if (scratch->size() < static_cast<size_t>(end - begin)) scratch->resize(static_cast<size_t>(end - begin));
    // Moves forward through the whole line, so that each quoted field keeps its own stretch of
    // scratch; the next call with the same scratch overwrites them.
    char *out = &(*scratch)[0];
    const char *p = begin;
    for (;;) {
        // A quote is special only as a field's first byte: 5"x stays as it is.
        if (p < end && *p == '"') {
            // RFC 4180: a quoted field, "" standing for one quote.
            const char *from = out;
            for (p++;; p++) {
                if (p == end) {
                    *what = "a quoted field does not end on its line";
                    return false;
                }
                if (*p == '"') {
                    // With a comma as separator, "a""b",c gives the fields a"b and c.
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
        // Tested before the separator is stepped over, so a trailing separator yields one more,
        // empty field: "a,," splits into three. An empty line yields one empty field.
        if (p == end) return true;
        p++;  // the separator
    }
}

std::string separator_name(char separator) {
    switch (separator) {
    case '\t': return "tab-separated";
    case ',': return "comma-separated";
    case ';': return "semicolon-separated";
    case ' ': return "space-separated";
    default: return std::string("'") + separator + "'-separated";
    }
}

std::string separator_option(char separator) {
    if (separator == ',') return "-csv";
    if (separator == '\t') return "-sep tab";
    return std::string("-sep '") + separator + "'";
}

std::string shown_field(const char *begin, const char *end) {
    std::string s(begin, static_cast<size_t>(end - begin > 60 ? 60 : end - begin));
    if (end - begin > 60) s += "...";
    return s;
}

const char *shown_name(const char *name) {
    return std::strcmp(name, "-") == 0 ? "standard input" : name;
}

// Anything strtod reads in full, blanks around it aside: a header's column
// names are not numbers, while "-5", "2.5" or "7 " are numbers, just not
// counts.
bool looks_numeric(const char *begin, const char *end) {
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
    if (begin == end) return false;
    // Too long for buf, so the first byte decides. NUL is ruled out beforehand because strchr
    // would find it as the string's terminator.
    if (end - begin > 200) return *begin != '\0' && std::strchr("0123456789+-.", *begin);
    char buf[256];
    std::memcpy(buf, begin, static_cast<size_t>(end - begin));
    buf[end - begin] = '\0';
    char *stop;
    std::strtod(buf, &stop);
    // "12abc" fails since strtod stops at the a; "abc" fails since it reads nothing.
    return stop != buf && *stop == '\0';
}
