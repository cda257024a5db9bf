/*
 * Runs a program as a child process and collects what it writes and how it ends, with one
 * RunProgram for Windows and one for POSIX systems. Both connect the child's output and error to
 * two pipes, close their own write ends once it is started, drain both pipes together and only
 * then wait for the exit status. That order matters: a child blocked on a full pipe would never
 * end. The rest prepares such a run, as Quote and FaultEnvironment do, or shows byte strings that
 * differ.
 */
#include "runprogram.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "testsupport.h"

#ifndef _WIN32
// POSIX leaves it to the program to declare this variable.
extern char **environ;
#endif

std::string HexDump(const std::string &Bytes) {
  std::string Text;
  // Room for the longest offset: 16 digits of a 64-bit size, the colon and the terminator make 18.
  char Cell[24];
  for (std::size_t Line = 0; Line < Bytes.size(); Line += 16) {
    std::snprintf(Cell, sizeof Cell, "%04zx:", Line);
    Text += Cell;
    std::string Shown;
    for (std::size_t I = Line; I < Line + 16 && I < Bytes.size(); I++) {
      // As a signed char, a byte from 0x80 up would be widened to a negative int and printed with
      // leading ff digits.
      unsigned char C = static_cast<unsigned char>(Bytes[I]);
      std::snprintf(Cell, sizeof Cell, " %02x", C);
      Text += Cell;
      Shown += C >= 0x20 && C < 0x7F ? static_cast<char>(C) : '.';
    }
    // A short last line is padded by three columns for each missing byte, so that its text lines
    // up: 3 bytes get 39 spaces.
    Text += std::string(3 * (16 - Shown.size()), ' ') + "  " + Shown + "\n";
  }
  return Text.empty() ? "(empty)\n" : Text;
}

void ExpectBytes(const char *What, const std::string &Expected, const std::string &Actual) {
  if (Expected != Actual)
    ADD_FAILURE() << What << " differs\nexpected:\n"
                  << HexDump(Expected) << "actual:\n"
                  << HexDump(Actual);
}

#ifdef _WIN32

std::wstring Widen(const std::string &Utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so the empty string is answered here.
  if (Utf8.empty())
    return {};
  // The first call only measures. As the size is passed explicitly, the count includes no
  // terminator.
  int Length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(),
                                   static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), static_cast<int>(Utf8.size()),
                      Wide.data(), Length);
  return Wide;
}

#endif

#ifdef _WIN32

std::string ConsoleBytes(const std::string &Text) {
  return ToDos(Text);
}

// Quotes Word for a command line as the C runtime splits it: backslashes
// are literal except before a double quote.
std::wstring Quote(const std::wstring &Word) {
  // An empty word must be quoted too, or the argument would vanish from the command line.
  if (!Word.empty() && Word.find_first_of(L" \t\"") == std::wstring::npos)
    return Word;
  std::wstring Quoted = L"\"";
  std::size_t Backslashes = 0;
  for (wchar_t C : Word) {
    if (C == L'\\') {
      Backslashes++;
      continue;
    }
    // Before a double quote each backslash is doubled and one more escapes the quote: one
    // backslash and a quote become three backslashes and a quote. Before another character they
    // stay as they are.
    Quoted.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Quoted += C;
  }
  // The closing quote follows, so backslashes at the end are doubled; a single one would escape
  // that quote.
  Quoted.append(2 * Backslashes, L'\\');
  return Quoted + L"\"";
}

void ReadAll(HANDLE Pipe, std::string *Sink) {
  char Buffer[4096];
  DWORD Length = 0;
  // ReadFile fails with a broken pipe once the last write end is closed, which ends the loop.
  while (::ReadFile(Pipe, Buffer, sizeof Buffer, &Length, nullptr) && Length > 0)
    Sink->append(Buffer, Length);
}

// Joined into a command line; an empty vector gives an empty command line.
// Of the options, Closed holds here: the handles it names are left out.
Result RunProgram(const std::string &Binary, const std::vector<std::string> &Argv,
                  const std::string &Folder, const RunOptions &Options) {
  std::wstring CommandLine;
  for (std::size_t I = 0; I < Argv.size(); I++)
    CommandLine += (I > 0 ? L" " : L"") + Quote(Widen(Argv[I]));

  Result Got;
  SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
  HANDLE OutRead, OutWrite, ErrRead, ErrWrite;
  if (!CreatePipe(&OutRead, &OutWrite, &Inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    return Got;
  }
  if (!CreatePipe(&ErrRead, &ErrWrite, &Inherited, 0)) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    CloseHandle(OutRead);
    CloseHandle(OutWrite);
    return Got;
  }
  // The pipes were created inheritable for the sake of the write ends; the read ends stay with
  // this process.
  SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE Null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherited,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdInput = Options.Closed & 1 ? nullptr : Null;
  Start.hStdOutput = Options.Closed & 2 ? nullptr : OutWrite;
  Start.hStdError = Options.Closed & 4 ? nullptr : ErrWrite;
  PROCESS_INFORMATION Child{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer.
  BOOL Started = CreateProcessW(Widen(Binary).c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, Widen(Folder).c_str(), &Start, &Child);
  // Taken at once, since the CloseHandle calls below could replace the error.
  DWORD StartError = GetLastError();
  // Only the child holds the write ends now: the reads end when it does.
  CloseHandle(OutWrite);
  CloseHandle(ErrWrite);
  if (Null != INVALID_HANDLE_VALUE)
    CloseHandle(Null);
  if (Started) {
    // Standard error on a thread of its own, so that neither pipe can fill
    // up while the other is read.
    std::thread ErrReader(ReadAll, ErrRead, &Got.Err);
    ReadAll(OutRead, &Got.Out);
    // Got.Err belongs to the thread until this join.
    ErrReader.join();
    DWORD Code = 0;
    if (WaitForSingleObject(Child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(Child.hProcess, &Code))
      Got.Status = static_cast<int>(Code);
    else
      ADD_FAILURE() << "cannot wait for the program: error " << GetLastError();
    CloseHandle(Child.hThread);
    CloseHandle(Child.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcessW " << Binary << ": error " << StartError;
  }
  CloseHandle(OutRead);
  CloseHandle(ErrRead);
  return Got;
}

#else

std::string ConsoleBytes(const std::string &Text) {
  return Text;
}

Result RunProgram(const std::string &Binary, const std::vector<std::string> &Argv,
                  const std::string &Folder, const RunOptions &Options) {
  Result Got;
  std::optional<Command> Run = ToolCommand(Binary, Argv);
  if (!Run) {
    ADD_FAILURE() << "the emulator cannot start the program with this argument vector";
    return Got;
  }
  std::vector<char *> Pointers = ExecArgv(Run->Argv);
  std::vector<std::string> Variables = Options.Environment;
  std::vector<char *> Environment = ExecArgv(Variables);
  // An empty list stands for this process's environment, not for a run without variables.
  char **Envp = Variables.empty() ? environ : Environment.data();
  int OutPipe[2];
  int ErrPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return Got;
  }
  pid_t Child = fork();
  if (Child == 0) {
    int Null = open("/dev/null", O_RDONLY);
    if (Null < 0 || dup2(Null, 0) < 0 || dup2(OutPipe[1], 1) < 0 || dup2(ErrPipe[1], 2) < 0 ||
        chdir(Folder.c_str()) != 0)
      _exit(126);
    // The copies at 0, 1 and 2 remain; otherwise the program would inherit the originals as extra
    // descriptors.
    for (int Fd : {Null, OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1]})
      close(Fd);
    // Closed last, as the dup2 calls above would open them again. The shift binds before the &:
    // Closed = 5 closes 0 and 2.
    for (int Fd = 0; Fd <= 2; Fd++)
      if (Options.Closed & 1 << Fd)
        close(Fd);
    execve(Run->Program.c_str(), Pointers.data(), Envp);
    // Descriptor 2 is the pipe by now, so the message arrives in Got.Err unless that descriptor
    // was closed.
    std::fprintf(stderr, "execve %s: %s\n", Run->Program.c_str(), std::strerror(errno));
    // _exit, unlike exit, does not flush the stdio buffers copied from the parent, whose text
    // would then come out twice. Status 127 means that execve failed, 126 that the setup before it
    // did.
    _exit(127);
  }
  // While this process held a write end, the reads below would never see the end of the pipe.
  close(OutPipe[1]);
  close(ErrPipe[1]);
  if (Child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(OutPipe[0]);
    close(ErrPipe[0]);
    return Got;
  }
  pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
  std::string *Sinks[2] = {&Got.Out, &Got.Err};
  int Open = 2;
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (int I = 0; I < 2; I++) {
      // Any event counts, not just POLLIN: a hangup may come alone, and the read then returns 0.
      if (Fds[I].fd < 0 || Fds[I].revents == 0)
        continue;
      char Buffer[4096];
      ssize_t Length = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Length > 0) {
        Sinks[I]->append(Buffer, static_cast<std::size_t>(Length));
      } else {
        close(Fds[I].fd);
        // poll ignores an entry with a negative descriptor, so the other pipe can go on alone.
        Fds[I].fd = -1;
        Open--;
      }
    }
  }
  // A normal exit gives its own status; an end by signal 9 gives 137.
  int WaitStatus = 0;
  if (waitpid(Child, &WaitStatus, 0) != Child)
    ADD_FAILURE() << "the program could not be waited for";
  else if (WIFEXITED(WaitStatus))
    Got.Status = WEXITSTATUS(WaitStatus);
  else if (WIFSIGNALED(WaitStatus))
    Got.Status = SignalStatus(WTERMSIG(WaitStatus));
  else
    ADD_FAILURE() << "the program did not end (wait status " << WaitStatus << ")";
  return Got;
}

std::vector<std::string> FaultEnvironment(const std::string &Library,
                                          const std::vector<std::string> &Orders) {
  std::vector<std::string> Variables;
  // Starts as the bare prefix. A value found in the environment is kept and the new option added
  // after a colon: detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0. The old entry
  // is not copied, so the variable does not appear twice.
  std::string Asan = "ASAN_OPTIONS=";
  for (char **Variable = environ; *Variable; Variable++) {
    if (std::strncmp(*Variable, Asan.c_str(), Asan.size()) == 0)
      Asan = std::string(*Variable) + ":";
    else
      Variables.emplace_back(*Variable);
  }
  Variables.push_back("LD_PRELOAD=" + Library);
  Variables.insert(Variables.end(), Orders.begin(), Orders.end());
  // The library needs no runtime of the sanitizer's.
  Variables.push_back(Asan + "verify_asan_link_order=0");
  return Variables;
}

#endif
