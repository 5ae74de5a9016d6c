// The names the plots give the two libraries, from a table's header or its
// files: an aligner's output path shortened to what tells it apart.
#ifndef QUORVEL_LIBRARY_LABEL_H
#define QUORVEL_LIBRARY_LABEL_H

#include <string>

// A header name that is a path (featureCounts heads its count columns with
// the BAM files it read) shortened to its file name, without .bam, .sam or
// .cram: sample_1 for /data/aligned/sample_1.bam. Any other name as it is.
std::string library_label(const std::string &name);

// Both names without the dotted ending they share, where both keep some
// text and stay apart: ctrl and treat for ctrl.Aligned.out and
// treat.Aligned.out.
void drop_shared_ending(std::string names[2]);

#endif
