// Options read one after another: a number that leaves errno set (a
// value below the normal range, which strtod flags ERANGE) does not make
// the next option's whole number look out of range.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "run_process.h"

namespace {

TEST(OptionWords, AWordAfterAnUnderflowedNumberIsRead) {
    char tmpl[] = "/tmp/quorvel-option-words-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/t.tsv";
    std::ofstream(file) << "a\t1\t2\nb\t3\t4\nc\t9\t1\n";
    // -fdr 1e-310 is below the normal range; given last, no whole number
    // is read after it.
    const process_result want =
        run_process(QUORVEL_TABLE_BINARY, {"-min-count", "2", "-threads", "2", "-fdr", "1e-310", file});
    ASSERT_EQ(want.status, 0) << want.err;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-fdr", "1e-310", "-min-count", "2", "-threads", "2", file},
          std::vector<std::string>{"-fdr", "1e-310", "-threads", "2", "-min-count", "2", file}}) {
        const process_result r = run_process(QUORVEL_TABLE_BINARY, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want.out);
        EXPECT_EQ(r.err, want.err);
    }
    run_process("/bin/rm", {"-rf", dir});
}

}  // namespace
