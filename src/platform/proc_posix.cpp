#include "proc.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "listfile.h"

namespace {

// Which standard stream a text goes to.
using StandardStream = std::FILE *;

// A standard descriptor that the caller left closed.
bool IsMissing(int Fd) {
  return fcntl(Fd, F_GETFD) < 0 && errno == EBADF;
}

// The stream writes the whole text, or fails.
int WriteStandardText(StandardStream Stream, const char *Text, std::size_t Length) {
  bool Written = std::fwrite(Text, 1, Length, Stream) == Length;
  return std::fflush(Stream) == 0 && Written ? 0 : -1;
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
