// quorvel-table's command line: the options it takes, each a row of one
// table (its word, how many values follow, and what it sets), and the
// usage and help texts.
#ifndef QUORVEL_TABLE_OPTIONS_H
#define QUORVEL_TABLE_OPTIONS_H

#include <string>
#include <vector>

#include <quorvel/quorvel.hpp>

#include "front/plot/ma_plot.h"
#include "input/table_layout.h"

struct options {
    bool diff = false;
    long long n1 = 0, n2 = 0;
    bool sig = false;
    double significance = 0;
    const char *sig_word = nullptr;
    int threads = 0;  // 0 until parsed: the number of cores
    header_rule header = header_rule::guess;  // -header (always), -no-header (never)
    bool both_header_words = false;           // -header and -no-header both given
    bool round = false;         // -round
    char separator = 0;         // -sep; 0: by -csv and the file's name
    std::vector<std::string> keep;
    bool classic = false;
    bool csv = false;
    std::string id_column, columns[2];
    std::vector<std::string> column_list;  // -columns' entries (two, or one a -join file)
    const char *columns_word = nullptr;    // -columns as given
    const char *join[2] = {nullptr, nullptr};
    std::vector<const char *> join_files;  // every -join file: two, or more with -groups
    bool join_missing_zero = false;
    bool strip_version = false;  // -strip-version
    const char *fdr_word = nullptr;  // -fdr Q as given; fdr its value
    double fdr = 0;
    const char *norm_word = "total";  // -norm's method, and its value for the library
    quorvel::normalisation norm = quorvel::normalisation::total;
    long long min_count = 0;
    const char *test_word = nullptr;  // -test as given (predictive or binomial)
    const char *dispersion_word = nullptr;  // -dispersion D or -bcv B as given
    bool bcv = false;                 // the value came from -bcv
    bool dispersion_estimated = false;  // -dispersion tagwise or common (with -groups)
    quorvel::test_spec test;          // the test in use
    const char *output = nullptr;     // -o FILE (else standard output)
    bool output_bgzip = false;        // -o FILE.gz: bgzip
    const char *summary = nullptr;    // -summary FILE: the run's summary for MultiQC
    const char *plot = nullptr;      // the MA plot's file
    plot_format plot_as = PLOT_PNG;
    const char *volcano = nullptr;   // the volcano plot's file
    plot_format volcano_as = PLOT_PNG;
    double plot_width = 7, plot_height = 4.5;  // inches
    const char *plot_title = nullptr;
    long plot_labels = 0;            // items named on the plots
    std::vector<std::string> groups[2];  // -groups G1 G2: each group's libraries
    // with -groups: -dispersion tagwise (the default), common, or D (-bcv B)
    // for every item (dispersion_value)
    quorvel::dispersion_choice dispersion = quorvel::dispersion_choice::tagwise;
    double dispersion_value = 0;
    std::vector<const char *> files;
    bool stdin_by_default = false;  // no FILE given: standard input
    const char *pairs_out = nullptr;  // -pairs-out FILE: write the pairs, not the table
    const char *pairs_in = nullptr;   // -pairs FILE: the whole table's pairs
    bool pairs_sum = false;           // -pairs-sum: the FILEs are pair files to add up
    const char *tmm_sums_in = nullptr;   // -tmm-sums FILE: TMM's sums over the shards before
    const char *tmm_sums_out = nullptr;  // -tmm-sums-out FILE: write them after this shard
    const char *memory_word = nullptr;   // -memory SIZE as given: stream within it
    unsigned long long memory = 0;       // its bytes
};

// The options of argv. Help, and any word it refuses, end the process
// (status 0 after the help on standard output; status 1 after the message
// and the usage on standard error).
options parse_options(int argc, char **argv);

// Writes "quorvel-table: <message>" and a newline on standard error and
// ends the process with status 1.
[[noreturn]] void die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
