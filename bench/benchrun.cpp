// benchrun OUT PROGRAM [ARGS...]: runs PROGRAM with standard output sent to
// OUT (created or truncated) and prints its wall-clock seconds, its peak
// resident memory in KiB, its user-mode seconds and its kernel-mode seconds.
// Exits with the program's status, or 127.
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: benchrun OUT PROGRAM [ARGS...]\n");
    return 127;
  }
  auto Start = std::chrono::steady_clock::now();
  pid_t Child = fork();
  if (Child == 0) {
    int Out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Out < 0 || dup2(Out, STDOUT_FILENO) < 0)
      _exit(127);
    close(Out);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  if (Child < 0 || wait4(Child, &Status, 0, &Usage) != Child)
    return 127;
  std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::fprintf(stderr, "benchrun: %s failed\n", argv[2]);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 127;
  }
  auto Seconds = [](timeval Time) {
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
  };
  std::printf("%.6f %ld %.6f %.6f\n", Elapsed.count(), Usage.ru_maxrss, Seconds(Usage.ru_utime),
              Seconds(Usage.ru_stime));
  return 0;
}
