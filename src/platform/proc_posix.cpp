#include "proc.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "listfile.h"

namespace {

// Which standard stream a text goes to.
using StandardStream = std::FILE *;

// A standard descriptor that the caller left closed.
bool IsMissing(int Fd) {
  return fcntl(Fd, F_GETFD) < 0 && errno == EBADF;
}

// Windows writes the whole text in a loop of its own here; the C library's
// stream does that already.
int WriteStandardText(StandardStream Stream, const char *Text, std::size_t Length) {
  bool Written = std::fwrite(Text, 1, Length, Stream) == Length;
  return std::fflush(Stream) == 0 && Written ? 0 : -1;
}

// The whole of a small file under Root, or empty when it cannot be read.
std::string ReadSmallFile(const std::string &Path) {
  std::string Text;
  std::FILE *File = std::fopen(Path.c_str(), "rb");
  if (File == nullptr)
    return Text;
  char Buffer[4096];
  for (std::size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
    Text.append(Buffer, Got);
  std::fclose(File);
  return Text;
}

std::vector<std::string_view> SplitText(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  for (std::size_t Start = 0;;) {
    std::size_t End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End - Start));
    if (End == std::string_view::npos)
      return Parts;
    Start = End + 1;
  }
}

// A path of the mount table, whose spaces and backslashes are written as
// octal escapes.
std::string Unescaped(std::string_view Field) {
  std::string Path;
  for (std::size_t At = 0; At < Field.size(); At++) {
    if (Field[At] == '\\' && At + 3 < Field.size() && Field[At + 1] >= '0' &&
        Field[At + 1] <= '3' && Field[At + 2] >= '0' && Field[At + 2] <= '7' &&
        Field[At + 3] >= '0' && Field[At + 3] <= '7') {
      Path += static_cast<char>((Field[At + 1] - '0') * 64 + (Field[At + 2] - '0') * 8 +
                                (Field[At + 3] - '0'));
      At += 3;
    } else {
      Path += Field[At];
    }
  }
  return Path;
}

// The quota in one cgroup folder, in millionths of a CPU, or 0 for none.
std::uint64_t FolderQuota(const std::string &Folder, bool Version2) {
  long long Quota = -1;
  long long Period = 0;
  if (Version2) {
    // "max 100000", or "150000 100000".
    std::string Text = ReadSmallFile(Folder + "/cpu.max");
    if (Text.compare(0, 3, "max") == 0 ||
        std::sscanf(Text.c_str(), "%lld %lld", &Quota, &Period) != 2)
      return 0;
  } else {
    std::string QuotaText = ReadSmallFile(Folder + "/cpu.cfs_quota_us");
    std::string PeriodText = ReadSmallFile(Folder + "/cpu.cfs_period_us");
    if (std::sscanf(QuotaText.c_str(), "%lld", &Quota) != 1 ||
        std::sscanf(PeriodText.c_str(), "%lld", &Period) != 1)
      return 0;
  }
  if (Quota <= 0 || Period <= 0)
    return 0;
  return static_cast<std::uint64_t>(Quota) * 1000000 / static_cast<std::uint64_t>(Period) +
         (static_cast<std::uint64_t>(Quota) * 1000000 % static_cast<std::uint64_t>(Period) != 0);
}

// The smallest quota of the cgroup Path of the hierarchy mounted at Mount,
// whose own root is MountRoot, and of its ancestors up to the mount.
std::uint64_t HierarchyQuota(const std::string &Root, const std::string &Mount,
                             const std::string &MountRoot, std::string_view Path, bool Version2) {
  // Below the mount's own root only; a cgroup outside it (another
  // namespace's) is read at the mount alone.
  std::string Relative;
  if (MountRoot == "/")
    Relative = std::string(Path);
  else if (Path.substr(0, MountRoot.size()) == MountRoot &&
           (Path.size() == MountRoot.size() || Path[MountRoot.size()] == '/'))
    Relative = std::string(Path.substr(MountRoot.size()));
  while (!Relative.empty() && Relative.back() == '/')
    Relative.pop_back();
  std::uint64_t Smallest = 0;
  for (;;) {
    std::string Folder = Root;
    Folder += Mount;
    Folder += Relative;
    std::uint64_t Quota = FolderQuota(Folder, Version2);
    if (Quota != 0 && (Smallest == 0 || Quota < Smallest))
      Smallest = Quota;
    std::size_t Slash = Relative.rfind('/');
    if (Relative.empty() || Slash == std::string::npos)
      return Smallest;
    Relative.resize(Slash);
  }
}

} // namespace

int WriteStdoutText(const char *Text, std::size_t Length) {
  return WriteStandardText(stdout, Text, Length);
}

int WriteStderrText(const char *Text, std::size_t Length) {
  return WriteStandardText(stderr, Text, Length);
}

void SetUpProcess() {
  // A descriptor among 0, 1 and 2 that the caller left closed would be the
  // next one that the run opens: the output list would get the console
  // text. Each gets /dev/null; where there is none, a descriptor that every
  // read and write refuses keeps the place.
  for (int Fd = 0; Fd <= 2; Fd++) {
    if (!IsMissing(Fd))
      continue;
    int Null = open("/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY);
    if (Null < 0)
      Null = open("/", O_RDONLY | O_DIRECTORY);
    if (Null >= 0 && Null != Fd) {
      dup2(Null, Fd);
      close(Null);
    }
  }
  // Each text goes out whole at once anyway; unbuffered, the streams need
  // no buffer from the heap at their first text, which may come while the
  // output list is held.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::signal(SIGXFSZ, SIG_IGN);
  InstallEndHandlers();
}

std::size_t UsableCpus() {
  std::size_t Count = 0;
  // Large enough for any machine's mask.
  constexpr int MostCpus = 8192;
  cpu_set_t *Mask = CPU_ALLOC(MostCpus);
  if (Mask != nullptr) {
    std::size_t Size = CPU_ALLOC_SIZE(MostCpus);
    if (sched_getaffinity(0, Size, Mask) == 0)
      Count = static_cast<std::size_t>(CPU_COUNT_S(Size, Mask));
    CPU_FREE(Mask);
  }
  if (Count == 0) {
    long Online = sysconf(_SC_NPROCESSORS_ONLN);
    Count = Online > 0 ? static_cast<std::size_t>(Online) : 1;
  }
  std::size_t Quota = QuotaCpus("/");
  return Quota != 0 && Quota < Count ? Quota : Count;
}

std::size_t QuotaCpus(const char *Root) {
  std::string Base = Root;
  while (!Base.empty() && Base.back() == '/')
    Base.pop_back();
  std::string Groups = ReadSmallFile(Base + "/proc/self/cgroup");
  std::string Mounts = ReadSmallFile(Base + "/proc/self/mountinfo");
  std::uint64_t Smallest = 0;
  for (std::string_view Mount : SplitText(Mounts, '\n')) {
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE SOURCE SUPER".
    std::vector<std::string_view> Fields = SplitText(Mount, ' ');
    std::size_t Dash = 0;
    while (Dash < Fields.size() && Fields[Dash] != "-")
      Dash++;
    if (Dash < 5 || Dash + 3 >= Fields.size())
      continue;
    bool Version2 = Fields[Dash + 1] == "cgroup2";
    bool HasCpu = false;
    if (!Version2 && Fields[Dash + 1] == "cgroup")
      for (std::string_view Option : SplitText(Fields[Dash + 3], ','))
        HasCpu = HasCpu || Option == "cpu";
    if (!Version2 && !HasCpu)
      continue;
    // The process's line of that hierarchy: "0::PATH" for v2, "N:LIST:PATH"
    // with cpu in LIST for v1.
    for (std::string_view Group : SplitText(Groups, '\n')) {
      std::size_t First = Group.find(':');
      std::size_t Second = First == std::string_view::npos ? First : Group.find(':', First + 1);
      if (Second == std::string_view::npos)
        continue;
      std::string_view Controllers = Group.substr(First + 1, Second - First - 1);
      bool Matches = false;
      if (Version2)
        Matches = Group.substr(0, First) == "0" && Controllers.empty();
      else
        for (std::string_view Controller : SplitText(Controllers, ','))
          Matches = Matches || Controller == "cpu";
      if (!Matches)
        continue;
      std::uint64_t Quota = HierarchyQuota(Base, Unescaped(Fields[4]), Unescaped(Fields[3]),
                                           Group.substr(Second + 1), Version2);
      if (Quota != 0 && (Smallest == 0 || Quota < Smallest))
        Smallest = Quota;
    }
  }
  return static_cast<std::size_t>((Smallest + 999999) / 1000000);
}
