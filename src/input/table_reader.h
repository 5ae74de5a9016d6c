// Reading a table of items counted in two libraries: one item per line,
// three tab-separated fields (identifier, count in library 1, count in
// library 2), or a count matrix with the libraries' columns chosen.
// Blank lines are skipped, and so are lines starting with "#" before the
// first content line (featureCounts writes one); after it such a line is
// an item (Excel's "#N/A"), and so is one right before it in a file
// without a header when it reads as an item (numbers where the counts
// stand: a sorted file). The first content line is a header when no
// count field of it is a number (or as the caller says). htseq-count's
// and STAR's summary lines (__no_feature, N_unmapped, ...) are left out
// and counted. CRLF line
// ends are accepted.
#ifndef QUORVEL_TABLE_READER_H
#define QUORVEL_TABLE_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "input/table_layout.h"
#include "input/text_lines.h"
#include "input/text_source.h"
#include "util/unwritten_array.h"

// What reading a file found besides its items, for the tool's notices.
struct file_notes {
    bool has_first = false;         // the file holds a content line
    bool first_is_header = false;   // it was taken as the header (else as an item)
    uint64_t first_line = 0;        // its number
    std::string first_text;         // its fields, unquoted, tab-separated
    uint64_t summary_lines = 0;     // summary lines left out (quorvel::is_summary_id)
    std::vector<std::string> summary_ids;  // their distinct identifiers, as first seen
    bool chosen = false;            // the libraries' columns were chosen (-columns)
    std::vector<int> library[2];    // with chosen: each library's columns, from 1
    std::vector<std::string> names; // the header's name of each column, or empty
};

template <class T> using table_array = unwritten_array<T>;

struct table {
    table_array<char> id_text;        // all identifiers, back to back
    table_array<uint64_t> id_end;     // item i's identifier ends at id_end[i]
    table_array<int32_t> x, y;        // the counts
    table_array<uint64_t> line;       // line number of item i in its file
    table_array<uint32_t> file;       // index of item i's file
    std::vector<std::string> files;   // file names as given ("-": standard input)
    std::vector<file_notes> notes;    // one a file
    // With kept columns: their names and, for each item, their fields
    // tab-separated (as identifiers are kept).
    std::vector<std::string> kept_names;
    table_array<char> kept_text;
    table_array<uint64_t> kept_end;

    size_t size() const { return x.size(); }
    void add(const char *id, size_t id_length, int32_t count_x, int32_t count_y, uint64_t line_number,
             uint32_t file_index) {
        id_text.insert(id_text.end(), id, id + id_length);
        id_end.push_back(id_text.size());
        x.push_back(count_x);
        y.push_back(count_y);
        line.push_back(line_number);
        file.push_back(file_index);
    }
    // Cuts or grows (without writing) the items to `items`, the texts of
    // the identifiers and of the kept fields to `text` and `kept` bytes.
    void resize(size_t items, size_t text, size_t kept) {
        id_text.resize(text);
        id_end.resize(items);
        x.resize(items);
        y.resize(items);
        line.resize(items);
        file.resize(items);
        if (kept_names.empty()) return;
        kept_text.resize(kept);
        kept_end.resize(items);
    }
    void clear_items() { resize(0, 0, 0); }
    const char *id(size_t i, size_t *length) const { return text_of(id_text, id_end, i, length); }
    const char *kept(size_t i, size_t *length) const {
        return text_of(kept_text, kept_end, i, length);
    }

private:
    static const char *text_of(const table_array<char> &text, const table_array<uint64_t> &ends,
                               size_t i, size_t *length) {
        const uint64_t begin = i == 0 ? 0 : ends[i - 1];
        *length = static_cast<size_t>(ends[i] - begin);
        return text.data() + begin;
    }
};

// Adds the items of one file's contents to t, parsing large contents on up
// to `threads` threads. On bad input returns false and sets *error to a
// message naming the file and the first bad line (without the program name
// or a newline); t may then hold part of the file.
//
// Count matrices have their columns chosen by header name (or by the file
// name alone of a featureCounts column named by its path) or by number
// (counting the fields of an item line, from 1); a library's count may be
// the sum of several columns. A header one field short of the items is
// R's write.table's (the first column holds row names); fields may be
// quoted as RFC 4180 writes them (within a line). A UTF-8 byte-order mark
// is skipped; CR-only line ends are an error.
bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error,
                int threads = 1, const read_options &options = read_options());

// Where the reading of a file in parts stands: whether its first part was
// read, whether that part decided the layout (it held a content line), the
// layout, and the file's lines read so far.
struct file_position {
    bool begun = false, started = false;
    layout lay;
    uint64_t lines = 0;
};

// read_table on a file given in parts, in order, each ending with a line
// end but the last: the first part (BOM, comments, header and layout, as
// read_table) must hold the file's first two lines that are not blank and
// do not start with "#", or the whole file. Each part's items are added to
// t; the file's entry in t.files and t.notes is made by the first part and
// kept, so that t's items may be cleared between parts.
bool read_table_part(const char *name, const char *data, size_t size, table &t, std::string *error,
                     int threads, const read_options &options, file_position *at);

// The same for a text that may still be growing (gzip input being
// inflated): its lines are read as they come, a few MiB at a time, with
// the same items and the same message as the whole text gives.
bool read_table(const char *name, text_source &text, table &t, std::string *error, int threads = 1,
                const read_options &options = read_options());

// The table's files as shown in messages: "a.tsv, standard input".
std::string file_list(const table &t);

// The sums of the x and of the y column.
void column_totals(const table &t, uint64_t totals[2]);

#endif
