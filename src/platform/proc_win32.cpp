#include "proc.h"

#include <initializer_list>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "listfile.h"

namespace {

// Which standard stream a text goes to.
using StandardStream = DWORD;

// A standard handle that is missing, or a number that names nothing in this
// process (a parent may pass one it never let the child inherit).
bool IsMissing(HANDLE Handle) {
  if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE)
    return true;
  SetLastError(NO_ERROR);
  return GetFileType(Handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

// Writes Count units of Text (bytes, or UTF-16 units for a console) whole
// to File.
bool WriteWhole(HANDLE File, bool Console, const void *Text, std::size_t Count) {
  const char *At = static_cast<const char *>(Text);
  std::size_t Unit = Console ? sizeof(wchar_t) : 1;
  while (Count > 0) {
    DWORD Take = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
    DWORD Done = 0;
    BOOL Written = Console ? WriteConsoleW(File, At, Take, &Done, nullptr)
                           : WriteFile(File, At, Take, &Done, nullptr);
    if (!Written || Done == 0 || Done > Take)
      return false;
    At += Done * Unit;
    Count -= Done;
  }
  return true;
}

// Straight to the handle, not through the C library, whose console output
// is not the same on every runtime.
int WriteStandardText(StandardStream Stream, const char *Text, std::size_t Length) {
  std::string Dos;
  Dos.reserve(Length + Length / 8);
  for (std::size_t At = 0; At < Length; At++) {
    if (Text[At] == '\n')
      Dos += '\r';
    Dos += Text[At];
  }
  if (Dos.empty())
    return 0;
  HANDLE Out = GetStdHandle(Stream);
  DWORD Mode = 0;
  if (!GetConsoleMode(Out, &Mode))
    return WriteWhole(Out, false, Dos.data(), Dos.size()) ? 0 : -1;
  // A console gets the text as UTF-16, in one piece: its code page, which
  // the run shares with the shell that started it, is never changed.
  if (Dos.size() > 0x7FFFFFFF)
    return -1;
  int Size = static_cast<int>(Dos.size());
  int Wide = MultiByteToWideChar(CP_UTF8, 0, Dos.data(), Size, nullptr, 0);
  if (Wide <= 0)
    return -1;
  std::wstring Shown(static_cast<std::size_t>(Wide), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, Dos.data(), Size, Shown.data(), Wide) != Wide)
    return -1;
  return WriteWhole(Out, true, Shown.data(), Shown.size()) ? 0 : -1;
}

} // namespace

int WriteStdoutText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_OUTPUT_HANDLE, Text, Length);
}

int WriteStderrText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_ERROR_HANDLE, Text, Length);
}

void SetUpProcess() {
  // Without standard handles, a number left in their place could come to
  // name a file that this run opens, and console text would go into it.
  // The NUL device takes every missing one, before anything is opened.
  for (DWORD Which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!IsMissing(GetStdHandle(Which)))
      continue;
    HANDLE Null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (Null != INVALID_HANDLE_VALUE)
      SetStdHandle(Which, Null);
  }
  InstallEndHandlers();
}
