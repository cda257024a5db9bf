/*
 * Opens a Win32 file and wraps it in a C descriptor, then in a stream; each wrapper takes over the
 * one below, so a failed step closes only the topmost one made so far.
 */
#include "tempstream.h"

#include <cstdint>
#include <filesystem>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

std::FILE *OpenTemporaryStream(TemporaryAccess Access) {
  struct Way {
    DWORD Handle;
    int Flags;
    const char *Mode;
  };
  static const Way Ways[] = {{GENERIC_READ | GENERIC_WRITE, _O_RDWR, "w+b"},
                             {GENERIC_WRITE, _O_RDONLY, "rb"},
                             {GENERIC_READ, _O_WRONLY, "wb"}};
  // Access serves as the index, so Ways must keep the order of the TemporaryAccess constants.
  const Way &Use = Ways[Access];
  static unsigned Count = 0;
  const std::filesystem::path Folder = std::filesystem::temp_directory_path();
  for (int Attempt = 0; Attempt < 100; Attempt++) {
    std::wstring Name = L"cheatlines-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(Count++) + L".tmp";
    HANDLE File = CreateFileW(
        (Folder / Name).c_str(), Use.Handle, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
      // Only a name already taken is worth another try, with the next Count; a different error
      // gives up at once.
      if (GetLastError() == ERROR_FILE_EXISTS)
        continue;
      return nullptr;
    }
    int Fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(File), Use.Flags | _O_BINARY);
    if (Fd < 0) {
      CloseHandle(File);
      return nullptr;
    }
    std::FILE *Stream = _fdopen(Fd, Use.Mode);
    if (!Stream)
      _close(Fd);
    return Stream;
  }
  return nullptr;
}
