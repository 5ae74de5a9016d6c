// The rules every front end takes from the library: which ids are a
// counting program's summary lines, and how many threads to run on.
#include <Rcpp.h>

#include <quorvel/quorvel.hpp>

#include <string>

using namespace Rcpp;

// Whether each id (NA is none) is a summary line.
// [[Rcpp::export(.summary_id_flags)]]
LogicalVector summary_id_flags(CharacterVector id) {
    LogicalVector out(id.size());
    for (R_xlen_t i = 0; i < id.size(); i++) {
        if (id[i] == NA_STRING) continue;
        const char *text = CHAR(id[i]);
        out[i] = quorvel::is_summary_id(text, static_cast<size_t>(LENGTH(id[i])));
    }
    return out;
}

// The threads the process may run on.
// [[Rcpp::export(.default_threads)]]
int default_threads() { return quorvel::default_threads(); }
