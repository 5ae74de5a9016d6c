// quorvel-table's outputs take their names together: a SIGTERM that
// arrives between the renames of the table (-o), the summary (-summary)
// and the plot (-plot) waits until every file has its new contents, and
// then ends the run (status 143 from the shell). The signal is sent by a
// shim (tests/shims) whose rename() signals the process after its first
// rename, so that the moment is exact, not a race with a sleep.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "run_process.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class CommitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-commit-window-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { run_process("/bin/rm", {"-rf", dir_}); }
    std::string dir_;
    const std::string bin_ = QUORVEL_TABLE_BINARY;
};

TEST_F(CommitWindow, SignalAfterTheFirstRenameWaitsForTheOthers) {
    std::ofstream(dir_ + "/in.tsv") << "a\t10\t30\nb\t25\t20\nc\t0\t7\nd\t400\t380\n";
    // What a run without a signal writes, to compare with.
    // (its summary in a folder of its own: the summary names its run by its file's name)
    ASSERT_EQ(mkdir((dir_ + "/plain").c_str(), 0700), 0);
    const process_result plain =
        run_process(bin_, {"-sig", "0.05", "-summary", dir_ + "/plain/s.txt", dir_ + "/in.tsv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string old_text = "the previous run's\n";
    for (const char *name : {"o.tsv", "s.txt", "p.svg"}) std::ofstream(dir_ + "/" + name) << old_text;

    // The sanitizers' runtime need not come first among the loaded libraries here.
    const std::string asan = "verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}";
    const process_result r = run_process(
        "/bin/sh",
        {"-c", "ASAN_OPTIONS=" + asan + " LD_PRELOAD=" QUORVEL_RENAME_SHIM " QUORVEL_RENAME_LOG=" + dir_ +
                   "/log " + bin_ + " -sig 0.05 -o " + dir_ + "/o.tsv -summary " + dir_ + "/s.txt -plot " +
                   dir_ + "/p.svg " + dir_ + "/in.tsv 2>/dev/null; echo $?"});
    EXPECT_EQ(r.out, "143\n");
    // The signal came after the first rename, and the other two were still made.
    const std::string log = read_file(dir_ + "/log");
    std::istringstream lines(log);
    std::string first, signal;
    std::getline(lines, first);
    std::getline(lines, signal);
    EXPECT_EQ(first.compare(0, 7, "rename "), 0) << log;
    EXPECT_EQ(signal, "SIGTERM sent") << log;
    int later = 0;
    for (std::string l; std::getline(lines, l);) later += l.compare(0, 7, "rename ") == 0;
    EXPECT_EQ(later, 2) << log;
    // Every destination has this run's contents, and no temporary is left.
    EXPECT_EQ(read_file(dir_ + "/o.tsv"), plain.out);
    EXPECT_EQ(read_file(dir_ + "/s.txt"), read_file(dir_ + "/plain/s.txt"));
    const std::string plot = read_file(dir_ + "/p.svg");
    EXPECT_NE(plot, old_text);
    EXPECT_NE(plot.find("<svg"), std::string::npos);
    EXPECT_EQ(run_process("/bin/ls", {"-A", dir_}).out, "in.tsv\nlog\no.tsv\np.svg\nplain\ns.txt\n");
}

}  // namespace

namespace {

// The same with the worker threads running: the signal, sent to the
// process, reaches a worker (the committing thread blocks it), whose
// handler must keep it until the renames are made.
TEST_F(CommitWindow, SignalToAWorkerThreadWaitsForTheOthers) {
    std::string rows;
    for (int i = 0; i < 200000; i++) rows += "g" + std::to_string(i) + "\t" + std::to_string(i % 97) + "\t" + std::to_string(i % 89) + "\n";
    std::ofstream(dir_ + "/in.tsv") << rows;
    const std::string old_text = "the previous run's\n";
    for (const char *name : {"o.tsv", "s.txt"}) std::ofstream(dir_ + "/" + name) << old_text;
    const std::string asan = "verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}";
    const process_result r = run_process(
        "/bin/sh",
        {"-c", "ASAN_OPTIONS=" + asan + " LD_PRELOAD=" QUORVEL_RENAME_SHIM " QUORVEL_RENAME_LOG=" + dir_ +
                   "/log " + bin_ + " -threads 4 -o " + dir_ + "/o.tsv -summary " + dir_ + "/s.txt " + dir_ +
                   "/in.tsv 2>/dev/null; echo $?"});
    EXPECT_EQ(r.out, "143\n");
    const std::string log = read_file(dir_ + "/log");
    EXPECT_EQ(log, "rename " + dir_ + "/o.tsv\nSIGTERM sent\nrename " + dir_ + "/s.txt\n");
    EXPECT_NE(read_file(dir_ + "/o.tsv"), old_text);
    EXPECT_NE(read_file(dir_ + "/s.txt"), old_text);
    EXPECT_EQ(run_process("/bin/ls", {"-A", dir_}).out, "in.tsv\nlog\no.tsv\ns.txt\n");
}

}  // namespace
