// How a file is read (the caller's choices) and where its fields stand
// (decided once a file, from its first two content lines).
#ifndef QUORVEL_TABLE_LAYOUT_H
#define QUORVEL_TABLE_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "input/text_lines.h"

enum class header_rule : uint8_t {
    guess,   // a header when no count field of the first line is a number
    always,  // the first content line is a header
    never,   // every content line is an item
};

struct read_options {
    char separator = '\t';
    header_rule header = header_rule::guess;
    bool round = false;             // fractions of counts rounded, not refused
    bool one_count = false;         // identifier and one count a line (-join's files)
    std::string id_column;          // name or 1-based number; empty: the first
    std::string count_columns[2];   // each library's column, or columns joined by "+"
                                    // whose counts are summed; empty: columns 2 and 3
                                    // of a table of three
    std::vector<std::string> keep;  // columns copied after the identifier
    // An earlier file's header, where one had one ("a.tsv:1" its place): a
    // header that differs is read by its own names where they name the
    // same columns (without -columns), else refused naming both.
    std::vector<std::string> earlier_header;
    std::string earlier_place;
};

struct layout {
    char separator = '\t';
    int fields = 3;                   // in every item line
    int id = 0;                       // 0-based field numbers
    std::vector<int> library[2];      // the fields summed into each library's count;
                                      // library[1] empty with one_count
    std::vector<int> keep;            // fields copied after the identifier
    std::vector<std::string> names;   // each field's name in the header, or empty
    bool header = false;              // the first content line is the header
    bool chosen = false;              // the columns were chosen by the caller
};

// A content line: where it stands and its number in the file (from 1).
struct text_line {
    const char *begin = nullptr, *stop = nullptr, *next = nullptr;
    uint64_t number = 0;
};

// Decides the layout from the file's first content line and the one after
// it (second.begin null: none). On failure returns false with *what about
// the first line.
bool decide_layout(const text_line &first, const text_line &second, const read_options &o,
                   layout *lay, std::string *what);

// "expected 3 tab-separated fields, found 2": a line of `found` fields
// where `wanted` are due.
std::string field_count_message(char separator, int wanted, bool one_count, int found);

#endif
