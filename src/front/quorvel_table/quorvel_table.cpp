// quorvel-table: the tail probabilities (and, with -sig, the interval
// bounds and calls) of every item of a table counted in two libraries, in
// one run, spread over threads. It parses the options, reads the input,
// has the library compute, reports, writes the table and has the plots drawn.
//
//   quorvel-table [options] [FILE ... | -join FILE1 FILE2]   (see -h)
#include <quorvel/quorvel.hpp>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "front/quorvel_table/group_run.h"
#include "front/quorvel_table/memory_bound.h"
#include "front/quorvel_table/options.h"
#include "front/quorvel_table/replacement_file.h"
#include "front/quorvel_table/plot_file.h"
#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/run_summary.h"
#include "front/quorvel_table/shard_pairs.h"
#include "front/quorvel_table/stream_run.h"
#include "front/quorvel_table/table_messages.h"
#include "front/quorvel_table/table_output.h"
#include "input/table_reader.h"
#include "text/messages.h"

namespace {

[[noreturn]] void write_failed(const char *path) {
    char text[MESSAGE_SIZE];
    if (path)
        die("-o %s: cannot write: %s", path, std::strerror(errno));
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
}

quorvel::table_options table_options_of(const options &o) {
    quorvel::table_options to;
    to.threads = o.threads;
    to.interval = o.sig;
    to.significance = o.significance;
    to.rule = o.classic ? quorvel::iterations::classic : quorvel::iterations::extended;
    to.fdr = o.fdr;
    to.norm = o.norm;
    to.min_count = o.min_count;
    to.test = o.test;
    if (o.diff) {
        to.n1 = o.n1;
        to.n2 = o.n2;
    }
    return to;
}

// The last line: items, those left out of the correction, and the calls;
// with -summary, the same as MultiQC's custom content.
void report_summary(const options &o, const quorvel::table_result &r, const run_counts &c) {
    std::fprintf(stderr, "quorvel-table: %s\n", summary_text(o, r, c).c_str());
}

int run(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    const memory_plan plan = plan_memory(o);
    if (o.pairs_sum) return sum_pairs_files(o);
    if (!o.groups[0].empty()) return run_groups(o);
    if (o.plot || o.volcano) open_plot_temp(o);
    replacement *table_file = o.output ? begin_replacement("-o", "table", o.output, o) : nullptr;
    replacement *summary_file =
        o.summary ? begin_replacement("-summary", "summary", o.summary, o) : nullptr;
    if (o.stdin_by_default && isatty(0))
        std::fputs("quorvel-table: reading the table from the terminal (end it with Ctrl-D); "
                   "quorvel-table -h for help\n",
                   stderr);
    if (plan.stream) return run_streaming(o, plan, table_options_of(o), table_file, summary_file);
    table t;
    input_report read;
    read_tables(o, &t, &read);
    if (t.size() == 0) die("no items in %s", file_list(t).c_str());
    if (o.pairs_out) return write_pairs_file(o, t);
    if (o.tmm_sums_out) return write_tmm_sums(o, t);

    const quorvel::table_options to = table_options_of(o);
    // -diff with both sizes negative is refused here, not taken for "the
    // column totals" as the library reads it.
    const char *source = o.diff ? "from -diff" : "column totals";
    char text[MESSAGE_SIZE];
    if (o.diff && o.n1 < 0 && o.n2 < 0)
        die("%s", refusal_text(text, sizeof text, quorvel::status::negative_size, o.n1, o.n2,
                               source, o.sig_word));
    quorvel::table_result r;
    const quorvel::status st = o.pairs_in ? shard_table(o, t, to, &r)
                                          : quorvel::compute_table(t.x.data(), t.y.data(), t.size(), to, &r);
    if (st == quorvel::status::size_overflow && !o.diff && r.n1 < 0)
        die("the column totals are too large for 64 bits");
    if (st != quorvel::status::ok)
        die("%s", refusal_text(text, sizeof text, st, r.n1, r.n2, source, o.sig_word));
    report_reading(o, t, read);
    std::fprintf(stderr, "quorvel-table: %s\n",
                 refusal_text(text, sizeof text, quorvel::status::ok, r.n1, r.n2, source,
                              o.sig_word));
    report_sizes(o, t);
    report_effective_sizes(o, r);
    report_test(o);
    const int status = report_items(t, r);
    if (o.plot || o.volcano) draw_plot(o, t, to, r, source);
    output_columns columns;
    columns.bounds = o.sig;
    columns.change = o.sig || o.fdr_word;
    FILE *out = open_table_output(o, table_file);
    if (!out || !write_table(out, t, r, columns, o.threads)) write_failed(o.output);
    if (table_file && std::fclose(out) != 0) write_failed(o.output);
    const run_counts counts = count_run(r, t.size());
    if (summary_file) {
        FILE *f = std::fopen(replacement_path(summary_file), "w");
        if (!f || !write_multiqc_summary(f, o, r, counts, source) || std::fclose(f) != 0)
            die("-summary %s: cannot write: %s", o.summary, std::strerror(errno));
    }
    // The table, the summary and the plots take their names together, once all are complete.
    commit_replacements();
    report_summary(o, r, counts);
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
