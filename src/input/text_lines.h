// The lines and fields of a table's text, and the words its messages use
// for them: shared by the table reader and the -join reader, so that both
// read and name a file alike.
#ifndef QUORVEL_TEXT_LINES_H
#define QUORVEL_TEXT_LINES_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// The lines of a text one by one: [begin, stop) without the line end (LF
// or CRLF).
struct line_cursor {
    const char *p, *end;
    const char *begin = nullptr, *stop = nullptr;
    bool next() {  // false at the end
        if (p >= end) return false;
        const char *eol =
            static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        begin = p;
        stop = eol ? eol : end;
        if (stop > begin && stop[-1] == '\r') stop--;
        p = eol ? eol + 1 : end;
        return true;
    }
    bool blank() const {  // nothing but blanks and tabs
        for (const char *c = begin; c < stop; c++)
            if (*c != ' ' && *c != '\t') return false;
        return true;
    }
    bool comment() const { return begin < stop && *begin == '#'; }  // starts with "#"
};

// The text after a UTF-8 byte-order mark, which is not part of the first
// field: moves *data and *size past it.
void skip_byte_order_mark(const char **data, size_t *size);

// Whether [begin, end) holds a CR that is not followed by LF: a line end
// of old Mac files, which read as one long line would give a confusing
// message or none.
bool has_lone_cr(const char *begin, const char *end);
extern const char CR_ONLY_MESSAGE[];  // the whole text's lines end so
extern const char CR_IN_LINE_MESSAGE[];  // one line holds such ends
extern const char NUL_MESSAGE[];

// One field of a line, its quotes removed.
struct field {
    const char *begin, *end;
};

// Splits the line [begin, end) at `separator` into *fields; quoted fields
// are unquoted into *scratch, which the fields may point into. On a
// malformed quote returns false with *what.
bool split_fields(const char *begin, const char *end, char separator, std::vector<field> *fields,
                  std::string *scratch, std::string *what);

// "tab-separated", "comma-separated", "semicolon-separated", "space-separated".
std::string separator_name(char separator);

// The option that reads a text of this separator: "-csv", "-sep ';'".
std::string separator_option(char separator);

// A field as messages quote it: at most 60 bytes, then "...".
std::string shown_field(const char *begin, const char *end);

// A file name as messages show it: "-" is standard input.
const char *shown_name(const char *name);

// Whether [begin, end) reads as a number of any kind (strtod's), blanks
// around it aside: a line whose count fields do not may be a header.
bool looks_numeric(const char *begin, const char *end);

#endif
