// The pieces of default_threads(), apart so that tests can give them the
// files a machine would have.
#ifndef QUORVEL_DEFAULT_THREADS_H
#define QUORVEL_DEFAULT_THREADS_H

namespace quorvel {
namespace detail {

// The CPUs a cgroup v2 "cpu.max" text allows ("max 100000": no limit, 0;
// "150000 100000": 2, a part of a CPU counting as one), or 0.
int cpu_max_limit(const char *text);

// The CPUs a cgroup v1 quota and period allow (quota -1: no limit, 0).
int cfs_limit(long long quota, long long period);

// The smallest limit of the cgroups of the process whose /proc/self/cgroup
// text is `self`, with the cgroup file systems mounted under `root`
// ("/sys/fs/cgroup"), over each cgroup and its parents; 0 for none.
int cgroup_limit(const char *root, const char *self);

}  // namespace detail
}  // namespace quorvel

#endif
