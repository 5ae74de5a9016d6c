// Reading a table of items counted in two libraries: one item per line,
// three tab-separated fields (identifier, count in library 1, count in
// library 2). Blank lines and lines starting with "#" are skipped; the first
// other line of a file is a header when neither count field is a number;
// CRLF line ends are accepted.
#ifndef QUORVEL_TABLE_READER_H
#define QUORVEL_TABLE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A line that was taken as a file's header rather than as an item.
struct header_line {
    uint32_t file;
    uint32_t line;
    std::string text;  // the line as it stands, without its line end
};

struct table {
    std::vector<char> id_text;        // all identifiers, back to back
    std::vector<uint64_t> id_end;     // item i's identifier ends at id_end[i]
    std::vector<int32_t> x, y;        // the counts
    std::vector<uint32_t> line;       // line number of item i in its file
    std::vector<uint32_t> file;       // index of item i's file
    std::vector<std::string> files;   // file names as given ("-": standard input)
    std::vector<header_line> headers; // in file order, at most one a file

    size_t size() const { return x.size(); }
    void add(const char *id, size_t id_length, int32_t count_x, int32_t count_y, uint32_t line_number,
             uint32_t file_index) {
        id_text.insert(id_text.end(), id, id + id_length);
        id_end.push_back(id_text.size());
        x.push_back(count_x);
        y.push_back(count_y);
        line.push_back(line_number);
        file.push_back(file_index);
    }
    const char *id(size_t i, size_t *length) const {
        const uint64_t begin = i == 0 ? 0 : id_end[i - 1];
        *length = static_cast<size_t>(id_end[i] - begin);
        return id_text.data() + begin;
    }
};

// How to read a file: the default is the three-column table.
struct read_options {
    char separator = '\t';          // ',' for CSV
    bool may_have_header = true;    // false: every content line is an item
    std::string id_column;          // name or 1-based number; empty: the first
    std::string count_columns[2];   // the two libraries; empty: columns 2 and 3
                                    // of a table of three columns
};

// Adds the items of one file's contents to t, parsing large contents on up
// to `threads` threads. On bad input returns false and sets *error to a
// message naming the file and the first bad line (without the program name
// or a newline); t may then hold part of the file.
//
// Besides the three-column table it reads count matrices: columns chosen by
// header name or by number (counting the fields of an item line, from 1),
// a header one field short of the items (R's write.table: the first column
// holds row names), fields quoted as RFC 4180 writes them (within a line),
// comma-separated values. A UTF-8 byte-order mark is skipped; CR-only line
// ends are an error.
bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error,
                int threads = 1, const read_options &options = read_options());

// The lines of a text one by one: [begin, stop) without the line end (LF
// or CRLF). A content line is neither blank nor a comment ("#...").
struct line_cursor {
    const char *p, *end;
    const char *begin = nullptr, *stop = nullptr;
    bool next();  // false at the end
    bool content() const;
};

// Where a text's lines end in CR alone (old Mac files), which read as one
// long line would give one confusing message or none.
bool cr_only_line_ends(const char *data, size_t size);
extern const char CR_ONLY_MESSAGE[];

// One field of a line, its quotes removed.
struct field {
    const char *begin, *end;
};

// Splits the line [begin, end) at `separator` into *fields; quoted fields
// are unquoted into *scratch, which the fields may point into. On a
// malformed quote returns false with *what.
bool split_fields(const char *begin, const char *end, char separator, std::vector<field> *fields,
                  std::string *scratch, std::string *what);

// A file name as messages show it: "-" is standard input.
const char *shown_name(const char *name);

// The table's files as shown in messages: "a.tsv, standard input".
std::string file_list(const table &t);

// Whether [begin, end) reads as a number of any kind (strtod's), blanks
// around it aside: a line whose count fields do not may be a header.
bool looks_numeric(const char *begin, const char *end);

// The message for an identifier holding a CR (other than a line's end).
std::string cr_in_identifier(const char *begin, const char *end);

// A whole number from 0 to 2147483647, digits only.
bool parse_count_field(const char *begin, const char *end, int32_t *out);

#endif
