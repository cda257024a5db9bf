// Runs cheatlines in this process's console, as a user at a Windows console
// would, and checks what the console then shows: a file name in UTF-8 must
// read right on the screen, and the console's code page must be put back.
// Usage: console_check CHEATLINES_EXE LIST   (exit status 0 when both hold)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr UINT UserCodePage = 850;
const wchar_t OutputName[] = L"\u00e9\u4e2d.txt";

// Whether any line of the console's screen holds Text.
bool ScreenShows(const wchar_t *Text) {
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!GetConsoleScreenBufferInfo(Out, &Info))
    return false;
  std::wstring Line(static_cast<std::size_t>(Info.dwSize.X), L' ');
  for (SHORT Y = 0; Y <= Info.dwCursorPosition.Y; Y++) {
    DWORD Got = 0;
    if (ReadConsoleOutputCharacterW(Out, Line.data(), static_cast<DWORD>(Line.size()), {0, Y},
                                    &Got) &&
        Line.find(Text, 0) < Got)
      return true;
  }
  return false;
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
  std::wstring Command =
      L"\"" + std::wstring(argv[1]) + L"\" \"" + argv[2] + L"\" " + OutputName + L" moonbase";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &Startup, &Process)) {
    std::fprintf(stderr, "console_check: cannot start cheatlines (%lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Status = 1;
  GetExitCodeProcess(Process.hProcess, &Status);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  DeleteFileW(OutputName);

  bool Shown = ScreenShows(OutputName);
  UINT After = GetConsoleOutputCP();
  std::printf("\nconsole_check: status %lu, name shown %s, code page after %u\n", Status,
              Shown ? "right" : "WRONG", After);
  return Status == 0 && Shown && After == UserCodePage ? 0 : 1;
}
