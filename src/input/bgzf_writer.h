// bgzip output (-o FILE.gz): the text cut into blocks of 65,280 bytes, each
// compressed (libdeflate, several blocks at once on the run's threads) into
// a gzip member of its own that states its size in a BC extra field, as
// bgzip writes them, and the end-of-file block after the last. gzip, zcat
// and every bgzip reader read it; htslib's readers can seek in it.
#ifndef QUORVEL_BGZF_WRITER_H
#define QUORVEL_BGZF_WRITER_H

#include <cstdio>

// Whether this build can write bgzip (it needs libdeflate).
bool bgzf_supported();

// A stream that compresses what is written to it into `plain`; closing it
// writes the last block and the end-of-file block and closes `plain` (the
// result of fclose says whether all of it was written). Null where the
// build has no libdeflate or memory runs out (plain is then left open).
FILE *open_bgzf(FILE *plain, int threads);

#endif
