// How much memory a run of the table tool may take, and whether it must
// stream: -memory SIZE, or by default three quarters of the memory
// actually available to the process (MemAvailable, the cgroup's limit
// less its use, the address-space and data limits less what is mapped);
// the memory the whole table would need in memory, estimated from the
// input files' sizes and their lines' length.
#ifndef QUORVEL_TABLE_MEMORY_BOUND_H
#define QUORVEL_TABLE_MEMORY_BOUND_H

#include <cstdint>
#include <string>

#include "front/quorvel_table/options.h"

// "2G", "1500M", "512k", "1000000000" (bytes; k, M, G, T: powers of 1024,
// either case): false for anything else, 0, or past 2^62.
bool parse_memory_size(const char *word, uint64_t *bytes);

// 1.5 GB, 300 MB, 12 kB: decimal units, as people read them.
std::string memory_text(uint64_t bytes);

// The memory available to this process now, and what limits it
// ("MemAvailable", "the cgroup's memory.max", "ulimit -v", "ulimit -d").
uint64_t available_memory(std::string *limited_by);

// The whole table's memory (input text, items, results) for the files
// of o; 0 where a file's size is unknown (a pipe).
uint64_t in_memory_need(const options &o, bool *unknown);

// What a run does: stream (two passes or three) or hold the table.
struct memory_plan {
    bool stream = false;
    uint64_t bound = 0;       // the memory the run keeps within
    uint64_t need = 0;        // the estimate for the table in memory (0: unknown)
    std::string bound_text;   // "-memory 1.5G", "3/4 of the memory available (MemAvailable)"
};

// The plan for o: streaming with -memory, or where the estimate passes
// the default bound. Options that need the whole table refuse -memory
// with a message; without it they hold the table, with a warning where
// it passes the bound.
memory_plan plan_memory(const options &o);

#endif
