// quorvel-table's output files against its input: the file that standard
// input reads from (quorvel-table -o f < f) is refused, as a FILE argument
// is, and stays as it was. Run through /bin/sh, which redirects the input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run_process.h"

namespace {

TEST(ReplacementRules, StandardInputsFileIsRefused) {
    char tmpl[] = "/tmp/quorvel-replacement-rules-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/in.tsv", text = "a\t1\t2\n";
    std::ofstream(file) << text;
    for (const char *option : {"-o", "-summary"}) {
        const process_result r = run_process(
            "/bin/sh", {"-c", std::string(QUORVEL_TABLE_BINARY) + " " + option + " '" + file + "' < '" + file + "'"});
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(r.err, std::string("quorvel-table: ") + option + " " + file +
                             ": it is an input file (standard input), which the " +
                             (option[1] == 'o' ? "table" : "summary") + " would replace\n")
            << option;
        EXPECT_EQ(r.status, 1) << option;
        std::ifstream in(file);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text)
            << option;
    }
    EXPECT_EQ(run_process("/bin/rm", {"-rf", dir}).status, 0);
}

}  // namespace
