// quorvel-table -groups: reads the count matrix, has the library estimate
// the dispersions and test the two groups, reports on standard error and
// writes the table.
#ifndef QUORVEL_TABLE_GROUP_RUN_H
#define QUORVEL_TABLE_GROUP_RUN_H

#include "front/quorvel_table/options.h"

// The exit status: 0, or 1 after a refusal (which ends the process).
int run_groups(const options &o);

#endif
