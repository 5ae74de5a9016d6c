// quorvel-table: the tail probabilities (and, with -sig, the interval
// bounds and calls) of every item of a table counted in two libraries, in
// one run, spread over threads. It parses the options, reads the input,
// has the library compute, reports, writes the table and has the plots drawn.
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
#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/table_messages.h"
#include "front/quorvel_table/table_output.h"
#include "input/table_reader.h"
#include "text/messages.h"

namespace {

[[noreturn]] void write_failed() {
    char text[MESSAGE_SIZE];
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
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
    if (o.plot || o.volcano) open_plot_temp(o);
    table t;
    input_report read;
    read_tables(o, &t, &read);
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
    report_reading(o, t, read);
    std::fprintf(stderr, "quorvel-table: %s\n",
                 refusal_text(text, sizeof text, quorvel::status::ok, r.n1, r.n2, source,
                              o.sig_word));
    report_sizes(o, t);
    const int status = report_items(t, r);
    if (o.plot || o.volcano) draw_plot(o, t, to, r, source);
    if (!write_table(t, r, o.sig, o.threads)) write_failed();
    if (o.plot || o.volcano) finish_plot();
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
