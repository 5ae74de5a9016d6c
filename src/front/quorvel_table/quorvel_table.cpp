// quorvel-table: the tail probabilities (and, with -sig, the interval
// bounds and calls) of every item of a table counted in two libraries, in
// one run, spread over threads. It parses the options, reads the input,
// has the library compute, reports, writes the table and has the plot drawn.
//
//   quorvel-table [options] [FILE ... | -join FILE1 FILE2]   (see -h)
#include <quorvel/quorvel.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "front/quorvel_table/options.h"
#include "front/quorvel_table/plot_file.h"
#include "front/quorvel_table/table_messages.h"
#include "front/quorvel_table/table_output.h"
#include "input/input_bytes.h"
#include "input/join_reader.h"
#include "input/table_reader.h"
#include "text/messages.h"

namespace {

[[noreturn]] void write_failed() {
    char text[MESSAGE_SIZE];
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
}

bool ends_with(const char *s, const char *suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

char separator_of(const options &o, const char *name) {
    return o.csv || ends_with(name, ".csv") || ends_with(name, ".csv.gz") ? ',' : '\t';
}

// What a table needs, for the message when memory runs out (the man page's
// MEMORY section has the measured figures).
const char kMemoryNote[] = "a table needs its text and about 85 bytes a row";

void load(const options &o, const char *name, input_bytes *in) {
    std::string error;
    try {
        if (!in->load(name, o.threads, &error)) die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it (%s)", shown_name(name), kMemoryNote);
    }
}

void read_input(const options &o, const char *name, table *t) {
    input_bytes in;
    load(o, name, &in);
    read_options ro;
    ro.separator = separator_of(o, name);
    ro.may_have_header = o.may_have_header;
    ro.id_column = o.id_column;
    ro.count_columns[0] = o.columns[0];
    ro.count_columns[1] = o.columns[1];
    std::string error;
    try {
        if (!read_table(name, in.text(), in.size(), *t, &error, o.threads, ro))
            die("%s", error.c_str());
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading its items (%s)", shown_name(name), kMemoryNote);
    }
}

void read_joined(const options &o, table *t) {
    input_bytes a, b;
    load(o, o.join[0], &a);
    load(o, o.join[1], &b);
    const join_input files[2] = {{o.join[0], a.text(), a.size()}, {o.join[1], b.text(), b.size()}};
    size_t summary[2];
    std::string error;
    if (!join_tables(files, separator_of(o, o.join[0]), o.may_have_header, o.join_missing_zero,
                     *t, summary, &error))
        die("%s", error.c_str());
    for (int i = 0; i < 2; i++)
        if (summary[i])
            std::fprintf(stderr,
                         "quorvel-table: %s: left out %zu summary line%s (identifiers starting "
                         "with __)\n",
                         shown_name(o.join[i]), summary[i], summary[i] == 1 ? "" : "s");
}

// The header as the notice shows it: its fields, cut after 200 bytes.
void report_headers(const table &t) {
    const size_t kShown = 200;
    for (const header_line &h : t.headers) {
        std::string fields;
        for (size_t i = 0; i < h.text.size() && fields.size() < kShown; i++)
            fields += h.text[i] == '\t' ? std::string(", ") : std::string(1, h.text[i]);
        if (fields.size() >= kShown) fields += "...";
        std::fprintf(stderr, "quorvel-table: %s:%u: taken as the header: %s\n",
                     shown_name(t.files[h.file].c_str()), h.line, fields.c_str());
    }
}

quorvel::table_options table_options_of(const options &o) {
    quorvel::table_options to;
    to.threads = o.threads;
    to.interval = o.sig;
    to.significance = o.significance;
    to.rule = o.classic ? quorvel::iterations::classic : quorvel::iterations::extended;
    if (o.diff) {
        to.n1 = o.n1;
        to.n2 = o.n2;
    }
    return to;
}

int run(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    if (o.plot) open_plot_temp(o);
    table t;
    if (o.join[0])
        read_joined(o, &t);
    else
        for (const char *name : o.files) read_input(o, name, &t);
    if (t.size() == 0) die("no items in %s", file_list(t).c_str());

    const quorvel::table_options to = table_options_of(o);
    // -diff with both sizes negative is refused here, not taken for "the
    // column totals" as the library reads it.
    const char *source = o.diff ? "from -diff" : "column totals";
    char text[MESSAGE_SIZE];
    if (o.diff && o.n1 < 0 && o.n2 < 0)
        die("%s", refusal_text(text, sizeof text, quorvel::status::negative_size, o.n1, o.n2,
                               source, o.sig_word));
    quorvel::table_result r;
    const quorvel::status st = quorvel::compute_table(t.x.data(), t.y.data(), t.size(), to, &r);
    if (st == quorvel::status::size_overflow && !o.diff && r.n1 < 0)
        die("the column totals are too large for 64 bits");
    if (st != quorvel::status::ok)
        die("%s", refusal_text(text, sizeof text, st, r.n1, r.n2, source, o.sig_word));
    report_headers(t);
    std::fprintf(stderr, "quorvel-table: %s\n",
                 refusal_text(text, sizeof text, quorvel::status::ok, r.n1, r.n2, source,
                              o.sig_word));
    const int status = report_items(t, r);
    if (o.plot) draw_plot(o, t, r, source);
    if (!write_table(t, r, o.sig, o.threads)) write_failed();
    if (o.plot) finish_plot(o.plot);
    return status;
}

}  // namespace

// Memory or threads that run out anywhere else end the run with a message
// too, not an abort.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        die("out of memory (%s)", kMemoryNote);
    } catch (const std::system_error &e) {
        die("%s", e.what());
    }
}
