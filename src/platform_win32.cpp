#include "platform.h"

#include <cstdlib>

#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// File names arrive in the active code page, which the application manifest
// makes UTF-8, so the narrow calls below take any name that Windows allows.

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an interruption undoes, set before the first write. The console
// handler runs on a thread of its own; State tells it and the main thread
// which of them owns the output.
OutputFile Guarded;
constexpr LONG Unarmed = 0;
constexpr LONG Armed = 1;
constexpr LONG Undoing = 2;
volatile LONG State = Unarmed;
HANDLE MainThread = nullptr;
UINT SavedConsoleCodePage = 0;

// OutputFile keeps the handle as an integer, as the POSIX side keeps its
// descriptor.
HANDLE ToHandle(std::intptr_t Handle) {
  return reinterpret_cast<HANDLE>(Handle); // NOLINT(performance-no-int-to-ptr)
}

struct FileIdentity {
  DWORD Volume;
  DWORD IndexHigh;
  DWORD IndexLow;
};

bool GetIdentity(HANDLE File, FileIdentity *Identity) {
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(File, &Info))
    return false;
  *Identity = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
  return true;
}

bool GetPathIdentity(const char *Path, FileIdentity *Identity) {
  // No access asked for: this only looks, and works on directories too.
  HANDLE File =
      CreateFileA(Path, 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  bool Found = GetIdentity(File, Identity);
  CloseHandle(File);
  return Found;
}

bool SameIdentity(const FileIdentity &A, const FileIdentity &B) {
  return A.Volume == B.Volume && A.IndexHigh == B.IndexHigh && A.IndexLow == B.IndexLow;
}

// True when Path still leads to the open File.
bool IsStillNamed(HANDLE File, const char *Path) {
  FileIdentity Open, Named;
  return GetIdentity(File, &Open) && GetPathIdentity(Path, &Named) && SameIdentity(Open, Named);
}

// Every run locks the same byte, far past any real data: the lock keeps
// runs apart without barring anyone from reading or writing the list.
bool LockOutput(HANDLE File) {
  OVERLAPPED At{};
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  if (LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &At))
    return true;
  DWORD Error = GetLastError();
  return Error == ERROR_NOT_SUPPORTED || Error == ERROR_INVALID_FUNCTION;
}

bool SetLength(HANDLE File, std::uint64_t Length) {
  FILE_END_OF_FILE_INFO End;
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(Length);
  return SetFileInformationByHandle(File, FileEndOfFileInfo, &End, sizeof End) != 0;
}

int UndoOutput(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  HANDLE File = ToHandle(Output->Handle);
  if (Output->Created && Output->OldSize == 0) {
    if (!SetLength(File, 0))
      return -1;
    if (!IsStillNamed(File, Output->Path))
      return 0;
    // DELETE is asked for only now, on the same file: held from the open, it
    // would bar every program that does not share deletion (most do not)
    // from opening the list during the run. Removed when the last handle
    // closes.
    HANDLE Remover = ReOpenFile(File, DELETE, ShareAll, 0);
    if (Remover == INVALID_HANDLE_VALUE)
      return -1;
    FILE_DISPOSITION_INFO Disposition;
    Disposition.DeleteFile = TRUE;
    bool Removed = SetFileInformationByHandle(Remover, FileDispositionInfo, &Disposition,
                                              sizeof Disposition) != 0;
    CloseHandle(Remover);
    return Removed ? 0 : -1;
  }
  return SetLength(File, Output->OldSize) ? 0 : -1;
}

void RestoreConsole() {
  if (SavedConsoleCodePage != 0)
    SetConsoleOutputCP(SavedConsoleCodePage);
}

BOOL WINAPI OnConsoleEvent(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  if (InterlockedCompareExchange(&State, Undoing, Armed) == Armed) {
    // Stop the main thread between two writes before undoing them; asking
    // for its context waits until it has really stopped.
    SuspendThread(MainThread);
    CONTEXT Context{};
    Context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(MainThread, &Context);
    UndoOutput(&Guarded);
  }
  RestoreConsole();
  // The status that Ctrl-C gives any console program.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// Wraps a duplicate of File as a C stream, so that closing the stream
// neither releases the lock nor loses the handle that cuts the file back.
std::FILE *OpenStream(HANDLE File) {
  HANDLE Copy;
  if (!DuplicateHandle(GetCurrentProcess(), File, GetCurrentProcess(), &Copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  int Fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(Copy), _O_APPEND | _O_BINARY);
  if (Fd < 0) {
    CloseHandle(Copy);
    return nullptr;
  }
  std::FILE *Stream = _fdopen(Fd, "a+b");
  if (!Stream) {
    _close(Fd);
    return nullptr;
  }
  std::setvbuf(Stream, nullptr, _IONBF, 0);
  return Stream;
}

} // namespace

std::FILE *OpenInputFile(const char *Path) {
  // A directory cannot be opened as a file here, so it fails at once.
  std::FILE *File = std::fopen(Path, "rb");
  if (File)
    std::setvbuf(File, nullptr, _IONBF, 0);
  return File;
}

bool IsSameFile(const char *PathA, const char *PathB) {
  FileIdentity A, B;
  return GetPathIdentity(PathA, &A) && GetPathIdentity(PathB, &B) && SameIdentity(A, B);
}

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  Output->Path = Path;
  bool WasPending = false;
  for (int Attempt = 0;; Attempt++) {
    // Whether this run creates the file is decided by the open itself.
    bool Created = true;
    HANDLE File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      Created = false;
      File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (File == INVALID_HANDLE_VALUE) {
      DWORD Error = GetLastError();
      // Gone in between, or still being removed by the run before: again.
      bool Transient =
          Error == ERROR_FILE_NOT_FOUND || (WasPending && Error == ERROR_ACCESS_DENIED);
      if (Transient && Attempt < 100) {
        Sleep(Error == ERROR_ACCESS_DENIED ? 1 : 0);
        continue;
      }
      return nullptr;
    }
    Output->Regular = GetFileType(File) == FILE_TYPE_DISK;
    LARGE_INTEGER Size{};
    if (Output->Regular) {
      FILE_STANDARD_INFO Info{};
      if (!LockOutput(File) ||
          !GetFileInformationByHandleEx(File, FileStandardInfo, &Info, sizeof Info) ||
          !GetFileSizeEx(File, &Size)) {
        CloseHandle(File);
        return nullptr;
      }
      // The run that held the lock may have removed the file (its rollback)
      // or someone may have put another in its place: start again on what
      // the name leads to now.
      if ((Info.DeletePending || !IsStillNamed(File, Path)) && Attempt < 100) {
        WasPending = WasPending || Info.DeletePending;
        CloseHandle(File);
        continue;
      }
    }
    Output->Handle = reinterpret_cast<std::intptr_t>(File);
    Output->Created = Created;
    Output->OldSize = static_cast<std::uint64_t>(Size.QuadPart);
    std::FILE *Stream = OpenStream(File);
    if (!Stream) {
      RestoreOutputFile(Output);
      CloseHandle(File);
      return nullptr;
    }
    State = Unarmed;
    Guarded = *Output;
    InterlockedExchange(&State, Armed);
    return Stream;
  }
}

int RestoreOutputFile(const OutputFile *Output) {
  return UndoOutput(Output);
}

int ReleaseOutputFile(OutputFile *Output) {
  // An interruption that is already undoing the output ends the process.
  if (InterlockedCompareExchange(&State, Unarmed, Armed) == Undoing)
    Sleep(INFINITE);
  bool Closed = CloseHandle(ToHandle(Output->Handle)) != 0;
  Output->Handle = -1;
  return Closed ? 0 : -1;
}

// Straight to the handle, not through the C library, whose console output
// is not the same on every runtime: the console decodes the bytes with its
// code page, UTF-8 from SetUpProcess on.
static int WriteStandardText(DWORD Stream, const char *Text, std::size_t Length) {
  HANDLE Out = GetStdHandle(Stream);
  char Chunk[1024];
  std::size_t Used = 0;
  for (std::size_t At = 0; At <= Length; At++) {
    if (At == Length || Used + 2 > sizeof Chunk) {
      DWORD Done = 0;
      if (Used > 0 &&
          (!WriteFile(Out, Chunk, static_cast<DWORD>(Used), &Done, nullptr) || Done != Used))
        return -1;
      Used = 0;
      if (At == Length)
        break;
    }
    if (Text[At] == '\n')
      Chunk[Used++] = '\r';
    Chunk[Used++] = Text[At];
  }
  return 0;
}

int WriteConsoleText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_OUTPUT_HANDLE, Text, Length);
}

void SetUpProcess() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // Names are UTF-8: show them so in a console, and put its code page back.
  UINT CodePage = GetConsoleOutputCP();
  if (CodePage != 0 && CodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    SavedConsoleCodePage = CodePage;
    std::atexit(RestoreConsole);
  }
}

int WriteErrorText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_ERROR_HANDLE, Text, Length);
}
