// The default thread count: the limits read from a cgroup's files (made
// here in a temporary folder as the kernel lays them out), and the
// process's own affinity mask narrowed to one CPU.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "lib/api/default_threads.h"

namespace {

using quorvel::detail::cfs_limit;
using quorvel::detail::cgroup_limit;
using quorvel::detail::cpu_max_limit;

// The kernel's cpu.max: "quota period" or "max period"; a part of a CPU
// counts as one.
TEST(DefaultThreads, CpuMaxTexts) {
    const struct {
        const char *text;
        int cpus;
    } cases[] = {
        {"max 100000\n", 0},    {"200000 100000\n", 2}, {"150000 100000\n", 2},
        {"50000 100000\n", 1},  {"100000\n", 1},        {"400000 50000", 8},
        {"", 0},                {"garbage", 0},         {"0 100000", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(cpu_max_limit(c.text), c.cpus) << c.text;
    EXPECT_EQ(cfs_limit(-1, 100000), 0);
    EXPECT_EQ(cfs_limit(400000, 100000), 4);
    EXPECT_EQ(cfs_limit(1, 100000), 1);
    EXPECT_EQ(cfs_limit(100000000000LL, 1000), 1024);
}

class CgroupFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/quorvel_cgroup_XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        root_ = path;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf " + root_).c_str()), 0); }
    void write(const std::string &file, const std::string &text) {
        const std::string path = root_ + "/" + file;
        for (size_t s = path.find('/', root_.size() + 1); s != std::string::npos; s = path.find('/', s + 1))
            mkdir(path.substr(0, s).c_str(), 0700);
        std::ofstream(path) << text;
    }
    std::string root_;
};

TEST_F(CgroupFolder, V2TakesTheTightestOfTheCgroupAndItsParents) {
    write("cpu.max", "max 100000\n");
    write("job/cpu.max", "300000 100000\n");
    write("job/step/cpu.max", "max 100000\n");
    EXPECT_EQ(cgroup_limit(root_.c_str(), "0::/job/step\n"), 3);
    write("job/step/cpu.max", "120000 100000\n");
    EXPECT_EQ(cgroup_limit(root_.c_str(), "0::/job/step\n"), 2);
    // A container sees the host's path; its mount is its own cgroup.
    write("cpu.max", "100000 100000\n");
    EXPECT_EQ(cgroup_limit(root_.c_str(), "0::/kubepods/pod1/abc\n"), 1);
    EXPECT_EQ(cgroup_limit(root_.c_str(), ""), 0);
}

TEST_F(CgroupFolder, V1ReadsTheCpuController) {
    write("cpu,cpuacct/slurm/cpu.cfs_quota_us", "200000\n");
    write("cpu,cpuacct/slurm/cpu.cfs_period_us", "100000\n");
    write("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    write("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    write("memory/slurm/cpu.cfs_quota_us", "100000\n");  // not the cpu controller's
    write("memory/slurm/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cgroup_limit(root_.c_str(), "5:memory:/slurm\n4:cpu,cpuacct:/slurm\n"), 2);
    EXPECT_EQ(cgroup_limit(root_.c_str(), "5:memory:/slurm\n"), 0);
}

// Under one CPU of the affinity mask (taskset -c 0), one thread.
TEST(DefaultThreads, FollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int before = quorvel::default_threads();
    EXPECT_GE(before, 1);
    EXPECT_LE(before, CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all)) first++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int narrowed = quorvel::default_threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(narrowed, 1);
}

}  // namespace
