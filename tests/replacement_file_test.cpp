// quorvel-table's output files (-o, -plot): the signals that remove their
// temporaries, the permissions an existing file keeps, long names, and the
// standard streams refused as destinations. Run as a child process through
// /bin/sh, which sends the signals and sets the limits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "run_process.h"

namespace {

class Replacement : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-replacement-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { run_process("/bin/rm", {"-rf", dir_}); }
    process_result sh(const std::string &script) {
        return run_process("/bin/sh", {"-c", script}, 60);
    }
    std::string listing() { return run_process("/bin/ls", {"-A", dir_}).out; }
    std::string dir_;
    const std::string bin_ = QUORVEL_TABLE_BINARY;
};

// Every signal from outside whose default action ends the process: the
// run dies of it (status 128 + n from the shell) and leaves no temporary
// of the table or the plot, and no table. The run waits on its input.
TEST_F(Replacement, EndingSignalsRemoveTheTemporaries) {
    const int signals[] = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGPOLL, SIGXCPU, SIGPWR,  SIGRTMIN, SIGRTMAX};
    for (int sig : signals) {
        const std::string s = std::to_string(sig);
        const process_result r =
            sh("(printf 'a\\t1\\t2\\n'; sleep 1) | " + bin_ + " -o " + dir_ + "/o.tsv -plot " +
               dir_ + "/p.svg 2>/dev/null & sleep 0.3; kill -" + s + " $!; wait $!; echo $?");
        EXPECT_EQ(r.out, std::to_string(128 + sig) + "\n") << "signal " << sig;
        EXPECT_EQ(listing(), "") << "signal " << sig;
    }
}

// A file larger than ulimit -f allows: SIGXFSZ, and no partial temporary.
TEST_F(Replacement, FileSizeLimitRemovesTheTemporary) {
    std::string rows;
    for (int i = 0; i < 2000; i++) rows += "item" + std::to_string(i) + "\t" + std::to_string(i) + "\t7\n";
    std::ofstream(dir_ + "/in.tsv") << rows;
    const process_result r = sh("ulimit -f 8; " + bin_ + " -o " + dir_ + "/o.tsv " + dir_ +
                                "/in.tsv 2>/dev/null; echo $?");
    EXPECT_EQ(r.out, std::to_string(128 + SIGXFSZ) + "\n");
    EXPECT_EQ(listing(), "in.tsv\n");
}

// A signal the caller ignores stays ignored: the run ends as if it had
// not come, with its table.
TEST_F(Replacement, IgnoredSignalStaysIgnored) {
    for (const char *sig : {"TERM", "USR1", "ALRM"}) {
        const process_result r =
            sh(std::string("trap '' ") + sig + "; (printf 'a\\t1\\t2\\n'; sleep 1) | " + bin_ +
               " -o " + dir_ + "/o.tsv 2>/dev/null & sleep 0.4; kill -" + sig +
               " $!; wait $!; echo $?");
        EXPECT_EQ(r.out, "0\n") << sig;
        EXPECT_EQ(listing(), "o.tsv\n") << sig;
        run_process("/bin/rm", {"-f", dir_ + "/o.tsv"});
    }
}

// An existing table or plot keeps its permissions; a new one gets the
// umask's.
TEST_F(Replacement, ExistingFileKeepsItsMode) {
    for (const char *name : {"o.tsv", "p.svg"}) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "old\n";
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        const std::string option = name[0] == 'o' ? "-o" : "-plot";
        const process_result r =
            sh("printf 'a\\t1\\t2\\n' | " + bin_ + " " + option + " " + path + " > /dev/null");
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    const process_result r = sh("umask 027; printf 'a\\t1\\t2\\n' | " + bin_ + " -o " + dir_ + "/new.tsv");
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/new.tsv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Names up to the longest a folder allows (255 bytes here), though the
// temporary's usual name is seven bytes longer.
TEST_F(Replacement, LongestNames) {
    for (size_t length : {248, 249, 252, 255}) {
        const std::string name(length, 'n');
        const process_result r =
            sh("printf 'a\\t1\\t2\\n' | " + bin_ + " -o " + dir_ + "/" + name);
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(listing(), name + "\n") << length;
        run_process("/bin/rm", {"-f", dir_ + "/" + name});
    }
}

// The standard streams are not destinations: the table would replace what
// they go to (or, through a pipe, cannot be renamed over it).
TEST_F(Replacement, StandardStreamsRefused) {
    const process_result piped = sh("printf 'a\\t1\\t2\\n' | " + bin_ + " -o /dev/stdout | cat");
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err,
              "quorvel-table: -o /dev/stdout: standard output goes to this file, which the table "
              "would replace (leave out -o to write the table to standard output)\n");
    const std::string log = dir_ + "/log";
    const process_result to_log =
        sh("printf 'a\\t1\\t2\\n' | " + bin_ + " -o /dev/stderr 2> " + log + "; echo $?");
    EXPECT_EQ(to_log.out, "1\n");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "quorvel-table: -o /dev/stderr: standard error goes to this file, which the "
                    "table would replace\n");
}

}  // namespace
