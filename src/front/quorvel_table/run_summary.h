// What a run of the table tool comes to: its items, those left out of the
// correction and its calls, as the last line on standard error and, with
// -summary FILE, as a MultiQC custom-content table of one row.
#ifndef QUORVEL_TABLE_RUN_SUMMARY_H
#define QUORVEL_TABLE_RUN_SUMMARY_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdio>
#include <string>

#include "front/quorvel_table/options.h"

struct run_counts {
    size_t items = 0, left_out = 0, up = 0, down = 0;
};

run_counts count_run(const quorvel::table_result &r, size_t items);

// "12 items; 1 left out of the correction (x = y = 0); calls by -fdr 0.05: 2 up, 1 down"
std::string summary_text(const options &o, const quorvel::table_result &r, const run_counts &c);

// The run's row as MultiQC custom content (a tab-separated table headed by
// MultiQC's comment lines), its sample named after the summary file: the
// file's name without its folder and without _mqc.tsv, .tsv or .txt.
bool write_multiqc_summary(FILE *out, const options &o, const quorvel::table_result &r,
                           const run_counts &c, const char *sizes_source);

// The same for -groups: both sizes the common size the libraries were moved
// to, the dispersion the common one (or the one given), the calls by -fdr.
bool write_multiqc_group_summary(FILE *out, const options &o, const run_counts &c, double common_size,
                                 double dispersion);

// The sample name of a summary file's path.
std::string summary_sample(const char *path);

#endif
