// The identifiers that counting programs give their summary lines: reads
// no feature took, never items. htseq-count writes five at the end of its
// output; STAR writes four at the top of ReadsPerGene.out.tab.
#include <quorvel/quorvel.hpp>

#include <cstring>

namespace quorvel {

namespace {

const char *const kSummaryIds[] = {
    "__no_feature",   "__ambiguous",    "__too_low_aQual", "__not_aligned", "__alignment_not_unique",
    "N_unmapped",     "N_multimapping", "N_noFeature",     "N_ambiguous",
};

}  // namespace

bool is_summary_id(const char *id, size_t length) {
    // Both families start with a letter or "_" followed by "_".
    if (length < 2 || id[1] != '_' || (id[0] != '_' && id[0] != 'N')) return false;
    for (const char *s : kSummaryIds)
        if (std::strlen(s) == length && std::memcmp(s, id, length) == 0) return true;
    return false;
}

}  // namespace quorvel
