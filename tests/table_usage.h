// The table tool's usage text, as it prints it for a command line it
// cannot take.
#ifndef QUORVEL_TESTS_TABLE_USAGE_H
#define QUORVEL_TESTS_TABLE_USAGE_H

#include <string>

// The refusal cases in table_tests_test.cpp append this to "quorvel-table: ", the message and a
// newline, then compare the sum with all of standard error, so each space and the final newline
// count: a change to the tool's usage must be made here too. Adjacent literals join with nothing
// between them, hence a \n in each. Being inline, the string is one object however many test
// sources include it.
inline const std::string kTableUsage =
    "usage: quorvel-table [-diff n1 n2] [-norm total|upper-quartile|tmm]\n"
    "                     [-sig significance] [-fdr Q] [-min-count N] [-threads N]\n"
    "                     [-test predictive|binomial] [-dispersion D | -bcv B]\n"
    "                     [-header | -no-header] [-classic] [-columns A,B] [-id C]\n"
    "                     [-keep C1,C2] [-csv | -sep C] [-round]\n"
    "                     [-groups G1 G2 [-dispersion tagwise|common]]\n"
    "                     [FILE ... | -join FILE1 FILE2 [-join-missing zero]\n"
    "                     [-strip-version]]\n"
    "                     [-o FILE[.gz]] [-summary NAME_mqc.tsv]\n"
    "                     [-plot FILE.png|FILE.svg|FILE.pdf]\n"
    "                     [-volcano FILE.png|FILE.svg|FILE.pdf] [-plot-size W,H]\n"
    "                     [-plot-title T] [-plot-label N]\n"
    "                     [-pairs-out FILE | -pairs FILE [-tmm-sums FILE]\n"
    "                     [-tmm-sums-out FILE]]\n"
    "       quorvel-table -pairs-sum PAIRFILE ... [-o FILE]\n"
    "       quorvel-table -h | --version\n";

#endif
