// Runs of the built binary that share one output or are interrupted: runs
// into one list take turns, and an interrupted or failed run leaves the list
// as it was. A run is held in the middle of a conversion by feeding its input
// through a FIFO; every wait below waits for a state to show, never for a
// guessed time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

extern char **environ;

namespace {

const std::string Binary = CHEATLINES_BINARY;
const std::string OldBytes = "old:0:1:00:000:x\r\n";

// Entries of Game enough for several output buffers, each of four code lines.
std::string Entries(const std::string &Game, int Count, int From = 0) {
  std::string Text;
  for (int I = From; I < From + Count; I++)
    Text += "E" + std::to_string(I) + "=" + std::to_string(1000 + I) + ":A1B2C3D4:0:3:" + Game +
            " entry " + std::to_string(I) + "\r\n";
  return Text;
}

std::string List(const std::string &Game, int Count) {
  return "[" + Game + ":Title]\r\n" + Entries(Game, Count);
}

long long FileSize(const std::string &Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 ? static_cast<long long>(Info.st_size) : -1;
}

// Waits until Holds() is true, for at most 20 seconds.
template <typename Condition> bool WaitFor(Condition Holds) {
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Holds()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Child {
  pid_t Pid = -1;
  int Console = -1; // read end of its standard output
};

// The signals whose default action ends a process, which a run must catch
// to roll its output back: every one that the child gets at its default.
std::vector<int> EndSignals() {
  std::vector<int> Signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGSEGV, SIGUSR1,   SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
  for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; Signal++)
    Signals.push_back(Signal);
  return Signals;
}

// Starts the binary in Folder on In and Out for Game, its standard output on
// a pipe. The child gets the signals' default actions, as from a shell, but
// Ignored (when not 0) ignored, at most FileLimit bytes per file, and no
// core dumps.
Child Start(const std::string &Folder, const std::string &In, const std::string &Out,
            const std::string &Game, rlim_t FileLimit = RLIM_INFINITY, int Ignored = 0) {
  Child Started;
  std::optional<Command> Run = ToolCommand(Binary, {Binary, In, Out, Game});
  if (!Run) {
    ADD_FAILURE() << "no command starts " << Binary;
    return Started;
  }
  std::vector<char *> Argv = ExecArgv(Run->Argv);
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return Started;
  }
  pid_t Pid = fork();
  if (Pid == 0) {
    int Null = open("/dev/null", O_RDWR);
    if (Null < 0 || dup2(Null, 0) < 0 || dup2(Pipe[1], 1) < 0 || dup2(Null, 2) < 0 ||
        chdir(Folder.c_str()) != 0)
      _exit(126);
    for (int Fd : {Null, Pipe[0], Pipe[1]})
      close(Fd);
    for (int Signal : EndSignals())
      std::signal(Signal, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    if (Ignored != 0)
      std::signal(Ignored, SIG_IGN);
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    struct rlimit Limit = {FileLimit, FileLimit};
    struct rlimit NoCore = {0, 0};
    if (setrlimit(RLIMIT_FSIZE, &Limit) != 0 || setrlimit(RLIMIT_CORE, &NoCore) != 0)
      _exit(125);
    execve(Run->Program.c_str(), Argv.data(), environ);
    _exit(127);
  }
  close(Pipe[1]);
  if (Pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(Pipe[0]);
    return Started;
  }
  Started.Pid = Pid;
  Started.Console = Pipe[0];
  return Started;
}

// Reads the run's console to its end, waits for it and returns the wait
// status; *Console gets the text.
int Finish(Child *R, std::string *Console = nullptr) {
  std::string Text;
  char Buffer[4096];
  for (ssize_t Got; (Got = read(R->Console, Buffer, sizeof Buffer)) != 0;) {
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0)
      break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  close(R->Console);
  int Status = -1;
  while (waitpid(R->Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  if (Console)
    *Console = Text;
  return Status;
}

// Whether Pid waits for a lock, as the kernel lists it.
bool WaitsForLock(pid_t Pid) {
  std::ifstream Locks("/proc/locks");
  std::string Line;
  std::string Pid_ = " " + std::to_string(Pid) + " ";
  while (std::getline(Locks, Line))
    if (Line.find("->") != std::string::npos && Line.find(Pid_) != std::string::npos)
      return true;
  return false;
}

std::string Shown(const std::string &Bytes) {
  std::ostringstream Out;
  Out << Bytes.size() << " bytes";
  if (Bytes.size() <= 200)
    Out << ": " << testing::PrintToString(Bytes);
  return Out.str();
}

class Appending : public testing::Test {
protected:
  void SetUp() override {
    std::string Template =
        (std::filesystem::temp_directory_path() / "cheatlines-append-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr) << std::strerror(errno);
    Dir = Template;
    // The test writes into FIFOs whose reader may have died.
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    if (Feed >= 0)
      close(Feed);
    std::error_code Error;
    std::filesystem::remove_all(Dir, Error);
  }

  std::string Path(const std::string &Name) const {
    return (std::filesystem::path(Dir) / Name).string();
  }

  // The bytes a run appends for Input on its own: the reference block.
  std::string BlockOf(const std::string &Input, const std::string &Game) {
    EXPECT_TRUE(WriteFile(Path("ref-in.txt"), Input));
    std::filesystem::remove(Path("ref-out.txt"));
    Child R = Start(Dir, "ref-in.txt", "ref-out.txt", Game);
    int Status = Finish(&R);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "wait status " << Status;
    return ReadFile(Path("ref-out.txt")).value_or("");
  }

  // Starts a run that reads Head through the FIFO "fifo" and is then held,
  // waiting for more input, once more than Written bytes of its code lines
  // reached Out; the run ignores Ignored when that is not 0.
  Child StartHeld(const std::string &Out, const std::string &Head, long long Written = 0,
                  int Ignored = 0) {
    std::string Fifo = Path("fifo");
    std::filesystem::remove(Fifo);
    EXPECT_EQ(mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
    long long Before = std::max(FileSize(Path(Out)), 0LL);
    Child R = Start(Dir, "fifo", Out, "g1", RLIM_INFINITY, Ignored);
    Feed = open(Fifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(Feed, 0) << std::strerror(errno);
    EXPECT_TRUE(SendFeed(Head));
    EXPECT_TRUE(WaitFor([&] { return FileSize(Path(Out)) > Before + Written; }))
        << "not enough code lines reached the output";
    return R;
  }

  bool SendFeed(const std::string &Bytes) {
    for (std::size_t Done = 0; Done < Bytes.size();) {
      ssize_t Put = write(Feed, Bytes.data() + Done, Bytes.size() - Done);
      if (Put < 0 && errno == EINTR)
        continue;
      if (Put <= 0)
        return false;
      Done += static_cast<std::size_t>(Put);
    }
    return true;
  }

  void CloseFeed() {
    close(Feed);
    Feed = -1;
  }

  // Makes Name hold Old, or removes it when there is none; false on failure.
  bool PutOutput(const std::string &Name, const std::optional<std::string> &Old) {
    std::error_code Error;
    std::filesystem::remove(Path(Name), Error);
    return Old ? WriteFile(Path(Name), *Old) : !Error;
  }

  void ExpectOutput(const std::string &Name, const std::optional<std::string> &Expected) {
    std::optional<std::string> Got = ReadFile(Path(Name));
    if (!Expected) {
      EXPECT_FALSE(Got) << Name << " must not exist; it holds " << Shown(Got.value_or(""));
    } else {
      ASSERT_TRUE(Got) << Name << " is missing";
      EXPECT_TRUE(*Got == *Expected)
          << Name << " holds " << Shown(*Got) << "\nexpected " << Shown(*Expected);
    }
  }

  std::string Dir;
  int Feed = -1;
};

const std::string HeldHead = List("g1", 20000);
const std::string HeldTail = Entries("g1", 100, 20000);

// Every signal whose default action ends a process, sent once more than
// 256 KiB of the block is out: the run ends by that signal, and leaves the
// old list as it was, or no new one.
TEST_F(Appending, ASignalThatEndsTheRunLeavesTheOutputAsItWas) {
  struct Start {
    const char *Name;
    std::optional<std::string> Old; // none: the run creates the output
  };
  const Start Starts[] = {
      {"existing output", OldBytes}, {"new output", std::nullopt}, {"existing empty output", ""}};
  const std::vector<int> Signals = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,  SIGQUIT,
                                    SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                    SIGPROF, SIGSYS,  SIGTRAP, SIGRTMIN, SIGRTMAX};
  for (int Signal : Signals) {
    // qemu-user keeps host real-time signals of its own and maps the rest,
    // so a real-time signal sent to it is not the one that the tool gets.
    if (Signal >= SIGRTMIN && *ToolEmulator() != '\0')
      continue;
    for (const Start &S : Starts) {
      SCOPED_TRACE(std::string(S.Name) + ", signal " + std::to_string(Signal) + " (" +
                   strsignal(Signal) + ")");
      ASSERT_TRUE(PutOutput("out.txt", S.Old));
      Child Held = StartHeld("out.txt", HeldHead, 256 * 1024);
      ASSERT_EQ(kill(Held.Pid, Signal), 0);
      int Status = Finish(&Held);
      CloseFeed();
      EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal)
          << "the run must end by the signal; wait status " << Status;
      ExpectOutput("out.txt", S.Old);
    }
  }
}

// A signal that the caller left ignored stays ignored: the run goes on to
// the whole block.
TEST_F(Appending, AnIgnoredSignalLetsTheRunFinish) {
  ASSERT_TRUE(WriteFile(Path("out.txt"), OldBytes));
  std::string Block = BlockOf(HeldHead + HeldTail, "g1");
  Child Held = StartHeld("out.txt", HeldHead, 256 * 1024, SIGUSR1);
  ASSERT_EQ(kill(Held.Pid, SIGUSR1), 0);
  ASSERT_TRUE(SendFeed(HeldTail));
  CloseFeed();
  int Status = Finish(&Held);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "wait status " << Status;
  ExpectOutput("out.txt", OldBytes + Block);
}

// Whether Pid waits in the open of a FIFO for its other end, as the kernel
// tells.
bool WaitsForFifo(pid_t Pid) {
  std::ifstream Channel("/proc/" + std::to_string(Pid) + "/wchan");
  std::string Where;
  return std::getline(Channel, Where) && Where == "wait_for_partner";
}

// Everything that Fd gives up to its end.
std::string ReadAll(int Fd) {
  std::string Text;
  char Buffer[65536];
  for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) != 0;) {
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0)
      break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  return Text;
}

// A FIFO output is written as a shell's redirection writes it: the run waits
// for a reader, which then gets the whole block, more than a pipe holds; a
// Ctrl-C while it waits ends the run with nothing written.
TEST_F(Appending, AFifoOutputWaitsForItsReader) {
  ASSERT_TRUE(WriteFile(Path("in.txt"), HeldHead));
  std::string Block = BlockOf(HeldHead, "g1");
  ASSERT_EQ(mkfifo(Path("ofifo").c_str(), 0600), 0) << std::strerror(errno);
  Child Run = Start(Dir, "in.txt", "ofifo", "g1");
  if (!WaitFor([&] { return WaitsForFifo(Run.Pid); })) {
    kill(Run.Pid, SIGKILL);
    Finish(&Run);
    FAIL() << "the run did not wait for a reader";
  }
  int Reader = open(Path("ofifo").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Reader, 0) << std::strerror(errno);
  std::string Got = ReadAll(Reader);
  close(Reader);
  std::string Console;
  int Status = Finish(&Run, &Console);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "wait status " << Status;
  EXPECT_EQ(Console, "\nAdding cheats for game 'g1' in 'in.txt' into 'ofifo' .... \n80000 cheat "
                     "codes have been added.\n\n");
  EXPECT_TRUE(Got == Block) << "the reader got " << Shown(Got) << "\nexpected " << Shown(Block);
}

TEST_F(Appending, ACtrlCWhileAFifoOutputWaitsWritesNothing) {
  ASSERT_TRUE(WriteFile(Path("in.txt"), List("g1", 10)));
  ASSERT_EQ(mkfifo(Path("ofifo").c_str(), 0600), 0) << std::strerror(errno);
  Child Run = Start(Dir, "in.txt", "ofifo", "g1");
  bool Waited = WaitFor([&] { return WaitsForFifo(Run.Pid); });
  ASSERT_EQ(kill(Run.Pid, Waited ? SIGINT : SIGKILL), 0);
  std::string Console;
  int Status = Finish(&Run, &Console);
  ASSERT_TRUE(Waited) << "the run did not wait for a reader";
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << "wait status " << Status;
  EXPECT_EQ(Console, "");
  // Without a writer, a reader that does not wait gets the end at once.
  int Reader = open(Path("ofifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Reader, 0) << std::strerror(errno);
  EXPECT_EQ(ReadAll(Reader), "");
  close(Reader);
}

#ifdef CHEATLINES_FAULT_SHIM
TEST_F(Appending, AnInterruptionRightAfterTheCreateRemovesTheNewOutput) {
  // The fault library sends SIGTERM at the run's first fstat of out.txt,
  // just after the open that created it and before the lock.
  ASSERT_TRUE(WriteFile(Path("in.txt"), List("g1", 10)));
  const char *Asan = std::getenv("ASAN_OPTIONS");
  std::string Options = std::string(Asan ? Asan : "") + ":verify_asan_link_order=0";
  const char *Orders[][2] = {{"LD_PRELOAD", CHEATLINES_FAULT_SHIM},
                             {"CHEATLINES_FAULT", "interrupt"},
                             {"CHEATLINES_FAULT_FILE", "out.txt"},
                             {"ASAN_OPTIONS", Options.c_str()}};
  for (auto &Order : Orders)
    setenv(Order[0], Order[1], 1);
  Child Run = Start(Dir, "in.txt", "out.txt", "g1");
  for (auto &Order : Orders)
    unsetenv(Order[0]);
  if (Asan)
    setenv("ASAN_OPTIONS", Asan, 1);
  int Status = Finish(&Run);
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGTERM)
      << "the run must end by the signal; wait status " << Status;
  ExpectOutput("out.txt", std::nullopt);
}
#endif

TEST_F(Appending, ASecondRunWaitsAndAppendsAfterTheFirst) {
  const std::string Second = List("g2", 50);
  ASSERT_TRUE(WriteFile(Path("second.txt"), Second));
  ASSERT_TRUE(WriteFile(Path("out.txt"), OldBytes));
  std::string FirstBlock = BlockOf(HeldHead + HeldTail, "g1");
  std::string SecondBlock = BlockOf(Second, "g2");

  Child First = StartHeld("out.txt", HeldHead);
  Child Waiting = Start(Dir, "second.txt", "out.txt", "g2");
  ASSERT_TRUE(WaitFor([&] { return WaitsForLock(Waiting.Pid); }))
      << "the second run never waited for the lock";
  // It has not started converting: its progress text comes after the lock.
  pollfd Console = {Waiting.Console, POLLIN, 0};
  EXPECT_EQ(poll(&Console, 1, 0), 0) << "the waiting run printed";

  ASSERT_TRUE(SendFeed(HeldTail));
  CloseFeed();
  std::string FirstConsole, SecondConsole;
  int FirstStatus = Finish(&First, &FirstConsole);
  int SecondStatus = Finish(&Waiting, &SecondConsole);
  EXPECT_TRUE(WIFEXITED(FirstStatus) && WEXITSTATUS(FirstStatus) == 0) << FirstStatus;
  EXPECT_TRUE(WIFEXITED(SecondStatus) && WEXITSTATUS(SecondStatus) == 0) << SecondStatus;
  // The waiting run says nothing extra.
  EXPECT_EQ(SecondConsole,
            "\nAdding cheats for game 'g2' in 'second.txt' into 'out.txt' .... \n200 cheat codes "
            "have been added.\n\n");
  ExpectOutput("out.txt", OldBytes + FirstBlock + SecondBlock);
}

TEST_F(Appending, AWaitingRunAppendsToWhatTheStoppedRunLeft) {
  struct Row {
    const char *Name;
    std::optional<std::string> Old; // none: the stopped run created the output
  };
  const Row Rows[] = {
      {"existing output", OldBytes},
      {"output the stopped run created and removed", std::nullopt},
  };
  const std::string Second = List("g2", 50);
  ASSERT_TRUE(WriteFile(Path("second.txt"), Second));
  std::string SecondBlock = BlockOf(Second, "g2");
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_TRUE(PutOutput("out.txt", R.Old));
    Child First = StartHeld("out.txt", HeldHead);
    Child Waiting = Start(Dir, "second.txt", "out.txt", "g2");
    ASSERT_TRUE(WaitFor([&] { return WaitsForLock(Waiting.Pid); }));
    ASSERT_EQ(kill(First.Pid, SIGTERM), 0);
    int FirstStatus = Finish(&First);
    CloseFeed();
    int SecondStatus = Finish(&Waiting);
    EXPECT_TRUE(WIFSIGNALED(FirstStatus) && WTERMSIG(FirstStatus) == SIGTERM) << FirstStatus;
    EXPECT_TRUE(WIFEXITED(SecondStatus) && WEXITSTATUS(SecondStatus) == 0) << SecondStatus;
    ExpectOutput("out.txt", R.Old.value_or("") + SecondBlock);
  }
}

TEST_F(Appending, ParallelRunsEachAppendOneWholeBlock) {
  constexpr int Runs = 8;
  std::vector<std::string> Blocks;
  for (int I = 0; I < Runs; I++) {
    std::string Game = "g" + std::to_string(I);
    std::string Input = List(Game, 3000 + 100 * I);
    Blocks.push_back(BlockOf(Input, Game));
    ASSERT_TRUE(WriteFile(Path(Game + ".txt"), Input));
  }
  ASSERT_TRUE(WriteFile(Path("out.txt"), OldBytes));
  std::vector<Child> Started;
  for (int I = 0; I < Runs; I++) {
    std::string Game = "g" + std::to_string(I);
    Started.push_back(Start(Dir, Game + ".txt", "out.txt", Game));
  }
  for (Child &R : Started) {
    int Status = Finish(&R);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  }

  // The old bytes, then every block whole, in the order the runs got in.
  std::string Got = ReadFile(Path("out.txt")).value_or("");
  ASSERT_EQ(Got.compare(0, OldBytes.size(), OldBytes), 0) << "the old bytes were changed";
  std::size_t At = OldBytes.size();
  std::vector<bool> Seen(Runs, false);
  while (At < Got.size()) {
    int Found = -1;
    for (int I = 0; I < Runs && Found < 0; I++)
      if (!Seen[static_cast<std::size_t>(I)] &&
          Got.compare(At, Blocks[static_cast<std::size_t>(I)].size(),
                      Blocks[static_cast<std::size_t>(I)]) == 0)
        Found = I;
    ASSERT_GE(Found, 0) << "no whole block starts at byte " << At << ": "
                        << Shown(Got.substr(At, 80));
    Seen[static_cast<std::size_t>(Found)] = true;
    At += Blocks[static_cast<std::size_t>(Found)].size();
  }
  EXPECT_EQ(std::count(Seen.begin(), Seen.end(), true), Runs);
}

TEST_F(Appending, AFileSizeLimitIsAWriteErrorAndRollsBack) {
  struct Row {
    const char *Name;
    std::optional<std::string> Old;
  };
  const Row Rows[] = {{"existing output", OldBytes}, {"new output", std::nullopt}};
  ASSERT_TRUE(WriteFile(Path("in.txt"), List("g1", 5000)));
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Name);
    ASSERT_TRUE(PutOutput("out.txt", R.Old));
    Child Limited = Start(Dir, "in.txt", "out.txt", "g1", 64 * 1024);
    std::string Console;
    int Status = Finish(&Limited, &Console);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 3) << "wait status " << Status;
    EXPECT_EQ(Console, "\nAdding cheats for game 'g1' in 'in.txt' into 'out.txt' .... "
                       "\nUnable to write 'out.txt' !\n\n");
    ExpectOutput("out.txt", R.Old);
  }
}

// A list past 4 GiB, beyond any 32-bit offset: sparse, so that it costs no
// disk space; only its end is read back.
TEST_F(Appending, AppendsToAListOfFiveGiB) {
  constexpr off_t Hole = off_t{5} * 1024 * 1024 * 1024;
  const std::string Input = List("g1", 50);
  ASSERT_TRUE(WriteFile(Path("in.txt"), Input));
  std::string Block = BlockOf(Input, "g1");
  int Fd = open(Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(Fd, 0) << std::strerror(errno);
  bool Made = ftruncate(Fd, Hole) == 0 && pwrite(Fd, OldBytes.data(), OldBytes.size(), Hole) ==
                                              static_cast<ssize_t>(OldBytes.size());
  int Error = errno;
  close(Fd);
  if (!Made && (Error == EFBIG || Error == EINVAL || Error == ENOSPC))
    GTEST_SKIP() << "the temporary folder takes no sparse file of 5 GiB: " << std::strerror(Error);
  ASSERT_TRUE(Made) << std::strerror(Error);

  Child R = Start(Dir, "in.txt", "out.txt", "g1");
  std::string Console;
  int Status = Finish(&R, &Console);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
      << "wait status " << Status << "; console: " << Console;
  const std::string Tail = OldBytes + Block;
  EXPECT_EQ(FileSize(Path("out.txt")),
            static_cast<long long>(Hole) + static_cast<long long>(Tail.size()));
  std::ifstream Out(Path("out.txt"), std::ios::binary);
  Out.seekg(static_cast<std::streamoff>(Hole));
  std::string End(std::istreambuf_iterator<char>(Out), {});
  EXPECT_TRUE(End == Tail) << "the list ends in " << Shown(End) << "\nexpected " << Shown(Tail);
}

TEST_F(Appending, ASigpipeAtTheFinalConsoleLineKeepsTheBlock) {
  ASSERT_TRUE(WriteFile(Path("out.txt"), OldBytes));
  std::string Block = BlockOf(HeldHead + HeldTail, "g1");
  Child Held = StartHeld("out.txt", HeldHead);
  // The progress text has been written; nobody reads the final line.
  char Progress[16];
  ASSERT_GT(read(Held.Console, Progress, sizeof Progress), 0);
  close(Held.Console);
  Held.Console = open("/dev/null", O_RDONLY);
  ASSERT_TRUE(SendFeed(HeldTail));
  CloseFeed();
  int Status = Finish(&Held);
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGPIPE) << "wait status " << Status;
  ExpectOutput("out.txt", OldBytes + Block);
}

} // namespace
