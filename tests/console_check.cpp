// Runs cheatlines in this process's console, as a user at a Windows console
// would, and checks what the console shows and what the run does to it:
// names outside ASCII (a file name, and a game name long enough that its
// characters fall anywhere in the text) must read right on the screen, and
// the console's code page, which the run shares with this process, must stay
// as it is while the run goes on and after it.
// Usage: console_check CHEATLINES_EXE LIST   (exit status 0 when all hold)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr UINT UserCodePage = 850;
const wchar_t OutputName[] = L"\u00e9\u4e2d.txt";
const wchar_t InputPipe[] = L"\\\\.\\pipe\\cheatlines-console-check";

// Over a thousand bytes of three-byte sequences: text cut into blocks of
// a fixed size on the way to the console would split one of them.
const std::wstring LongGameName(340, L'\u4e2d');

// The whole screen buffer as one string: lines that the console wrapped
// follow on without a break.
std::wstring Screen() {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!GetConsoleScreenBufferInfo(Out, &Info))
    return L"";
  std::wstring Text(
      static_cast<std::size_t>(Info.dwSize.X) * static_cast<std::size_t>(Info.dwSize.Y), L' ');
  DWORD Got = 0;
  if (!ReadConsoleOutputCharacterW(Out, Text.data(), static_cast<DWORD>(Text.size()), {0, 0}, &Got))
    return L"";
  Text.resize(Got);
  return Text;
}

bool ReadAll(const wchar_t *Path, std::string *Bytes) {
  HANDLE File =
      CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  char Buffer[4096];
  DWORD Length = 0;
  while (ReadFile(File, Buffer, sizeof Buffer, &Length, nullptr) && Length > 0)
    Bytes->append(Buffer, Length);
  CloseHandle(File);
  return true;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: console_check CHEATLINES_EXE LIST\n");
    return 2;
  }
  if (!SetConsoleOutputCP(UserCodePage)) {
    std::fprintf(stderr, "console_check: no console to check (run it in one)\n");
    return 2;
  }
  std::string List;
  if (!ReadAll(argv[2], &List)) {
    std::fprintf(stderr, "console_check: cannot read %ls\n", argv[2]);
    return 2;
  }
  // The run reads its list from this pipe: once it has opened it, it is set
  // up and waits for the list, so its code page can be looked at then.
  HANDLE Pipe = CreateNamedPipeW(InputPipe, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 65536, 0, 0, nullptr);
  if (Pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "console_check: cannot make a pipe (%lu)\n", GetLastError());
    return 2;
  }
  std::wstring Command =
      L"\"" + std::wstring(argv[1]) + L"\" " + InputPipe + L" " + OutputName + L" " + LongGameName;
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &Startup, &Process)) {
    std::fprintf(stderr, "console_check: cannot start cheatlines (%lu)\n", GetLastError());
    return 2;
  }
  bool Connected = ConnectNamedPipe(Pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
  UINT During = GetConsoleOutputCP();
  DWORD Sent = 0;
  if (Connected)
    WriteFile(Pipe, List.data(), static_cast<DWORD>(List.size()), &Sent, nullptr);
  FlushFileBuffers(Pipe);
  CloseHandle(Pipe);
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Status = 1;
  GetExitCodeProcess(Process.hProcess, &Status);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  DeleteFileW(OutputName);

  const std::wstring Shown = Screen();
  bool FileNameRight =
      Shown.find(std::wstring(L"into '") + OutputName + L"'") != std::wstring::npos;
  bool GameNameRight = Shown.find(L"game '" + LongGameName + L"'") != std::wstring::npos;
  UINT After = GetConsoleOutputCP();
  // The verdict goes to a file as well: the screen is the thing checked, and
  // a terminal may show it wrapped.
  char Verdict[256];
  std::snprintf(Verdict, sizeof Verdict,
                "console_check: status %lu, list sent %s, file name shown %s, game name shown %s, "
                "code page during the run %u and after it %u (%u expected)\n",
                Status, Connected && Sent == List.size() ? "whole" : "NOT",
                FileNameRight ? "right" : "WRONG", GameNameRight ? "right" : "WRONG", During, After,
                UserCodePage);
  std::printf("\n%s", Verdict);
  if (std::FILE *File = _wfopen(L"console_check.txt", L"w")) {
    std::fputs(Verdict, File);
    std::fclose(File);
  }
  return Status == 0 && Connected && Sent == List.size() && FileNameRight && GameNameRight &&
                 During == UserCodePage && After == UserCodePage
             ? 0
             : 1;
}
