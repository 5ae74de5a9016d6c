// Runs an executable as a child process and collects what it wrote to
// standard output and standard error, and how it ended.
#ifndef QUORVEL_TESTS_RUN_PROCESS_H
#define QUORVEL_TESTS_RUN_PROCESS_H

#include <string>
#include <vector>

struct process_result {
    std::string out;
    std::string err;
    int status = -1;        // exit status; -1 if it did not exit normally
    bool timed_out = false; // killed after the time limit
};

// argv[0] is set to the program path. stdin_text is written to the child's
// standard input (closed afterwards). The child is killed after
// timeout_seconds.
process_result run_process(const std::string &program, const std::vector<std::string> &args,
                           double timeout_seconds = 60, const std::string &stdin_text = "");

#endif
