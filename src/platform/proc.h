#ifndef CHEATLINES_PROC_H
#define CHEATLINES_PROC_H

#include <cstddef>

// The process's own services: text on standard output and standard error,
// and the set-up of a run. proc_posix.cpp and proc_win32.cpp implement them;
// the build picks one. (Not "process.h": MinGW-w64 has a header of that
// name, which its own headers include.)

// Writes Text[0, Length) to standard output at once. On Windows each line
// feed goes out as CR LF, as console programs write it; the text is UTF-8,
// and a console gets it as UTF-16, leaving the console's code page alone.
// Returns 0, or -1 when the write failed.
int WriteStdoutText(const char *Text, std::size_t Length);

// WriteStdoutText for standard error.
int WriteStderrText(const char *Text, std::size_t Length);

// Prepares the process for a run; call it before anything is opened. A
// standard descriptor (input, output, error) that the caller left closed, or
// on Windows a missing standard handle, gets the null device, so that no file
// of the run can take its place. SIGXFSZ is ignored, so that writing past a
// file-size limit fails as a write. Standard output and error are
// unbuffered (each text goes out whole at once in any case), so that they
// never need the heap. Then the interruptions and the crashes are caught
// (InstallEndHandlers in listfile.h): each ends the process as it would have,
// after undoing an armed output.
void SetUpProcess();

// The CPUs that this process may run on, at least 1: those of its affinity
// mask, or fewer where a CPU quota allows less (QuotaCpus).
std::size_t UsableCpus();

// The CPU quota of this process in CPUs, rounded up, or 0 when none is set.
// On Linux the cgroup's: the smallest of its own and its ancestors' quota
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us), the
// cgroup found through proc/self/cgroup and proc/self/mountinfo, every file
// read under the folder Root ("/" for the system's own; a test's made-up
// tree). On Windows the hard cap on the CPU rate of the job that holds the
// process, over all of the machine's CPUs; Root is not used. Weights and
// shares set no quota.
std::size_t QuotaCpus(const char *Root);

#endif
