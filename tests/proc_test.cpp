/*
 * Checks the CPU count that the worker plan starts from and, outside Windows, the limit that
 * cgroup quotas put on it. The first test asks the running system, then the plan for given CPU
 * counts. The second writes the files of each case into a temporary folder of its own and gives
 * that folder to QuotaCpus as the root, so the expected numbers need not fit the machine's own
 * quota. The cases share no files, so their order does not matter.
 */
#include "proc.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "listcheck.h"
#include "testsupport.h"

namespace {

TEST(UsableCpus, AtLeastOneAndTheCheckersPlanFollows) {
  EXPECT_GE(UsableCpus(), 1u);
  // One CPU: the caller's thread reads alone; more: a worker for each, up
  // to the most that pay.
  const std::size_t Workers[][2] = {{0, 0}, {1, 0}, {2, 2}, {4, 4}, {64, MaxCheckWorkers}};
  // The rows hold only while MaxCheckWorkers lies between 4 and 64: four CPUs must still get four
  // workers, and 64 must reach the cap.
  for (const auto &Row : Workers)
    EXPECT_EQ(DefaultCheckPlan(Row[0]).Workers, Row[1]) << Row[0] << " CPUs";
}

#ifndef _WIN32

// A made-up system: its files, by their paths under the root.
struct FakeFile {
  // Without a leading slash: joined to the root with /, an absolute path would replace the root.
  std::string Path;
  std::string Text;
};

struct QuotaCase {
  const char *Name;
  std::vector<FakeFile> Files;
  // 0 where no quota applies, else quota over period, rounded up: 150000 over 100000 gives 2, and
  // 50000 over 100000 gives 1, not 0.
  std::size_t Cpus;
};

// The fourth field is the mount's root within the hierarchy, the fifth its mount point. As the
// root is /, the cgroup /box/run has its quota in sys/fs/cgroup/box/run/cpu.max.
const std::string V2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
// Here the options at a line's end name the controllers of its hierarchy. The first mount is the
// one that belongs to a cgroup line such as 4:cpu,cpuacct:/box.
const std::string V1Mounts =
    "35 25 0:30 / /sys/fs/cgroup/cpu,cpuacct rw shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "36 25 0:31 / /sys/fs/cgroup/memory rw shared:10 - cgroup cgroup rw,memory\n";

TEST(QuotaCpus, MadeUpCgroups) {
  // clang-format off
  const std::vector<QuotaCase> Cases = {
      {"NoCgroupFiles", {}, 0},
      {"V2OneCpu", {{"proc/self/cgroup", "0::/box/run\n"}, {"proc/self/mountinfo", V2Mount},
                    {"sys/fs/cgroup/box/run/cpu.max", "100000 100000\n"}}, 1},
      {"V2OneAndAHalfRoundsUp", {{"proc/self/cgroup", "0::/box/run\n"}, {"proc/self/mountinfo", V2Mount},
                                 {"sys/fs/cgroup/box/run/cpu.max", "150000 100000\n"}}, 2},
      {"V2HalfACpu", {{"proc/self/cgroup", "0::/box\n"}, {"proc/self/mountinfo", V2Mount},
                      {"sys/fs/cgroup/box/cpu.max", "50000 100000\n"}}, 1},
      {"V2MaxIsNoLimit", {{"proc/self/cgroup", "0::/box\n"}, {"proc/self/mountinfo", V2Mount},
                          {"sys/fs/cgroup/box/cpu.max", "max 100000\n"}}, 0},
      // The smallest of the cgroup and its ancestors.
      {"V2AncestorSmaller", {{"proc/self/cgroup", "0::/box/run\n"}, {"proc/self/mountinfo", V2Mount},
                             {"sys/fs/cgroup/box/cpu.max", "200000 100000\n"},
                             {"sys/fs/cgroup/box/run/cpu.max", "max 100000\n"}}, 2},
      {"V2ChildSmaller", {{"proc/self/cgroup", "0::/box/run\n"}, {"proc/self/mountinfo", V2Mount},
                          {"sys/fs/cgroup/box/cpu.max", "800000 100000\n"},
                          {"sys/fs/cgroup/box/run/cpu.max", "300000 100000\n"}}, 3},
      // A container's view: its cgroup is the root of its mount.
      {"V2AtTheMountsRoot", {{"proc/self/cgroup", "0::/\n"}, {"proc/self/mountinfo", V2Mount},
                             {"sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
      {"V1Quota", {{"proc/self/cgroup", "5:memory:/box\n4:cpu,cpuacct:/box\n"}, {"proc/self/mountinfo", V1Mounts},
                   {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_quota_us", "200000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}}, 2},
      {"V1MinusOneIsNoLimit", {{"proc/self/cgroup", "4:cpu,cpuacct:/box\n"}, {"proc/self/mountinfo", V1Mounts},
                               {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_quota_us", "-1\n"},
                               {"sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}}, 0},
      // Shares weigh the CPUs against other groups; they limit nothing.
      {"V1SharesAreNoLimit", {{"proc/self/cgroup", "4:cpu,cpuacct:/box\n"}, {"proc/self/mountinfo", V1Mounts},
                              {"sys/fs/cgroup/cpu,cpuacct/box/cpu.shares", "512\n"}}, 0},
      // A quota in another hierarchy than the process's is not its own.
      {"V1OtherHierarchy", {{"proc/self/cgroup", "5:memory:/box\n"}, {"proc/self/mountinfo", V1Mounts},
                            {"sys/fs/cgroup/memory/box/cpu.cfs_quota_us", "100000\n"},
                            {"sys/fs/cgroup/memory/box/cpu.cfs_period_us", "100000\n"}}, 0},
  };
  // clang-format on
  for (const QuotaCase &Case : Cases) {
    const std::filesystem::path Root = MakeTempFolder("cheatlines-quota-");
    ASSERT_FALSE(Root.empty());
    for (const FakeFile &File : Case.Files) {
      // Files of a case can share a folder, as those in proc/self do; one that exists already is
      // no error here.
      std::filesystem::create_directories((Root / File.Path).parent_path());
      ASSERT_TRUE(WriteFile(Root / File.Path, File.Text));
    }
    EXPECT_EQ(QuotaCpus(Root.string().c_str()), Case.Cpus) << Case.Name;
    // With an error code given, a folder that cannot be removed neither throws nor fails the test.
    std::error_code Error;
    std::filesystem::remove_all(Root, Error);
  }
}

#endif

} // namespace
