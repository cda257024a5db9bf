#include "platform.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

// File names arrive in the active code page, which the application manifest
// makes UTF-8, so the narrow calls below take any name that Windows allows.

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an interruption undoes. The console handler runs on a thread of its
// own; Guard keeps it out while the main thread arms, cuts back or releases
// the output, and the handler keeps it to the end of the process once in.
SRWLOCK Guard = SRWLOCK_INIT;
OutputFile Guarded; // valid while Armed
bool Armed = false;
HANDLE MainThread = nullptr;

// OutputFile keeps the handle as an integer, as the POSIX side keeps its
// descriptor.
HANDLE ToHandle(std::intptr_t Handle) {
  return reinterpret_cast<HANDLE>(Handle); // NOLINT(performance-no-int-to-ptr)
}

// A file's identity: the 64-bit volume serial number and the 128-bit file
// id where the system has them (Windows 8 and later; ReFS needs all 128
// bits), else the 32-bit serial number and the 64-bit file index. Two
// identities compare only when taken the same way.
struct FileIdentity {
  bool Full;
  std::uint64_t Volume;
  unsigned char Id[16];
};

bool GetIdentity(HANDLE File, FileIdentity *Identity) {
  FILE_ID_INFO Full;
  if (GetFileInformationByHandleEx(File, FileIdInfo, &Full, sizeof Full)) {
    Identity->Full = true;
    Identity->Volume = Full.VolumeSerialNumber;
    std::memcpy(Identity->Id, Full.FileId.Identifier, sizeof Identity->Id);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(File, &Info))
    return false;
  std::uint64_t Index = (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow;
  Identity->Full = false;
  Identity->Volume = Info.dwVolumeSerialNumber;
  std::memset(Identity->Id, 0, sizeof Identity->Id);
  std::memcpy(Identity->Id, &Index, sizeof Index);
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
  return A.Full == B.Full && A.Volume == B.Volume && std::memcmp(A.Id, B.Id, sizeof A.Id) == 0;
}

// True when Path still leads to the open File.
bool IsStillNamed(HANDLE File, const char *Path) {
  FileIdentity Open, Named;
  return GetIdentity(File, &Open) && GetPathIdentity(Path, &Named) && SameIdentity(Open, Named);
}

// Every run locks the same byte, far past any real data: the lock keeps
// runs apart without barring anyone from reading or writing the list.
// Returns 1 when locked (or the file system has no locks), 0 when another
// run holds the lock and Wait is false, -1 on failure.
int LockOutput(HANDLE File, bool Wait) {
  OVERLAPPED At{};
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  DWORD Flags = LOCKFILE_EXCLUSIVE_LOCK | (Wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(File, Flags, 0, 1, 0, &At))
    return 1;
  DWORD Error = GetLastError();
  if (Error == ERROR_NOT_SUPPORTED || Error == ERROR_INVALID_FUNCTION)
    return 1;
  return !Wait && Error == ERROR_LOCK_VIOLATION ? 0 : -1;
}

// A second handle to File with Access, or INVALID_HANDLE_VALUE. Where the
// system reopens a file by its name (Wine does), the name may lead to
// another file by then: that one is never handed out.
HANDLE ReOpenSame(HANDLE File, DWORD Access) {
  HANDLE Again = ReOpenFile(File, Access, ShareAll, 0);
  if (Again == INVALID_HANDLE_VALUE)
    return Again;
  FileIdentity Open, Reopened;
  if (GetIdentity(File, &Open) && GetIdentity(Again, &Reopened) && SameIdentity(Open, Reopened))
    return Again;
  CloseHandle(Again);
  return INVALID_HANDLE_VALUE;
}

bool SetLength(HANDLE File, std::uint64_t Length) {
  FILE_END_OF_FILE_INFO End;
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(Length);
  return SetFileInformationByHandle(File, FileEndOfFileInfo, &End, sizeof End) != 0;
}

// The file is removed when its last handle closes. Remover must have been
// opened with DELETE access.
bool MarkRemoved(HANDLE Remover) {
  FILE_DISPOSITION_INFO Disposition;
  Disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(Remover, FileDispositionInfo, &Disposition,
                                    sizeof Disposition) != 0;
}

// The system's own call for setting a file's information, which takes the
// NT names and allocates nothing; null where it cannot be found.
using SetInformationCall = NTSTATUS(NTAPI *)(HANDLE, IO_STATUS_BLOCK *, void *, ULONG, ULONG);
SetInformationCall SetInformation = nullptr;
constexpr ULONG FileRenameInformationClass = 10;
constexpr ULONG FileDispositionInformationExClass = 64;
constexpr ULONG DispositionDelete = 0x1;
constexpr ULONG DispositionPosixSemantics = 0x2;

// The name that a created output takes in its folder before it is marked
// for removal, as the rename wants it: a run that waits for the lock then
// finds the name gone and starts again, also where the system does not tell
// it that the file is being removed (Wine). Made while the output is opened,
// for the console handler may need it while the main thread is stopped.
alignas(FILE_RENAME_INFO) unsigned char Parting[sizeof(FILE_RENAME_INFO) + 32768 * sizeof(WCHAR)];
ULONG PartingSize = 0; // 0: none made

// Makes the parting name for the output at Path: "\??\" and its full path,
// with its last part replaced by one of this process's own.
void PrepareParting(const char *Path) {
  PartingSize = 0;
  if (!SetInformation) {
    FARPROC Call = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile");
    SetInformation = reinterpret_cast<SetInformationCall>(reinterpret_cast<void (*)()>(Call));
  }
  int Wide = MultiByteToWideChar(CP_ACP, 0, Path, -1, nullptr, 0);
  if (Wide <= 0)
    return;
  std::wstring Name(static_cast<std::size_t>(Wide), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, Path, -1, Name.data(), Wide) != Wide)
    return;
  DWORD Length = GetFullPathNameW(Name.c_str(), 0, nullptr, nullptr);
  if (Length == 0)
    return;
  std::wstring Full(Length, L'\0');
  Length = GetFullPathNameW(Name.c_str(), Length, Full.data(), nullptr);
  Full.resize(Length);
  std::size_t Slash = Full.find_last_of(L"\\/");
  if (Slash == std::wstring::npos)
    return;
  static unsigned Count = 0;
  std::wstring Unique = L".cheatlines";
  for (std::uint64_t Part : {std::uint64_t{GetCurrentProcessId()}, std::uint64_t{++Count},
                             std::uint64_t{GetTickCount64()}}) {
    Unique += L'-';
    do
      Unique += L"0123456789abcdef"[Part % 16];
    while ((Part /= 16) != 0);
  }
  Unique += L".removed";
  std::wstring Folder = Full.substr(0, Slash + 1);
  std::wstring Nt;
  if (Folder.rfind(L"\\\\?\\", 0) == 0 || Folder.rfind(L"\\\\.\\", 0) == 0)
    Nt = L"\\??\\" + Folder.substr(4);
  else if (Folder.rfind(L"\\\\", 0) == 0)
    Nt = L"\\??\\UNC\\" + Folder.substr(2);
  else
    Nt = L"\\??\\" + Folder;
  Nt += Unique;
  std::size_t Bytes = Nt.size() * sizeof(WCHAR);
  if (sizeof(FILE_RENAME_INFO) + Bytes > sizeof Parting)
    return;
  auto *Rename = reinterpret_cast<FILE_RENAME_INFO *>(Parting);
  Rename->ReplaceIfExists = FALSE;
  Rename->RootDirectory = nullptr;
  Rename->FileNameLength = static_cast<DWORD>(Bytes);
  std::memcpy(Rename->FileName, Nt.data(), Bytes);
  PartingSize = static_cast<ULONG>(sizeof(FILE_RENAME_INFO) + Bytes);
}

// Removes the file's name, through Remover (opened with DELETE access), and
// the file once its last handle closes. Where the system can, the name goes
// at once (POSIX semantics); elsewhere the file first takes its parting name.
// Only calls that need neither the C runtime nor the heap: the console
// handler runs this with the main thread stopped.
bool RemoveName(HANDLE Remover) {
  if (SetInformation) {
    IO_STATUS_BLOCK Status;
    ULONG Flags = DispositionDelete | DispositionPosixSemantics;
    if (SetInformation(Remover, &Status, &Flags, sizeof Flags, FileDispositionInformationExClass) >=
        0)
      return true;
    // A failed rename leaves the name as it is, to go when the file goes.
    if (PartingSize > 0)
      SetInformation(Remover, &Status, Parting, PartingSize, FileRenameInformationClass);
  }
  return MarkRemoved(Remover);
}

// An undo in two steps, so that the console handler can take the first,
// which looks the output's name up, while the main thread still runs, and
// the second, which only cuts back and marks for removal through handles it
// already has, once the main thread is stopped.
struct Undo {
  HANDLE File;
  std::uint64_t Length;
  HANDLE Remover; // INVALID_HANDLE_VALUE: nothing to remove
  bool Failed;
};

Undo PrepareUndo(const OutputFile *Output) {
  Undo Step{ToHandle(Output->Handle), Output->OldSize, INVALID_HANDLE_VALUE, false};
  if (Output->Created && Output->OldSize == 0 && IsStillNamed(Step.File, Output->Path)) {
    // DELETE is asked for only now, on the same file: held from the open, it
    // would bar every program that does not share deletion (most do not)
    // from opening the list during the run.
    Step.Remover = ReOpenSame(Step.File, DELETE);
    Step.Failed = Step.Remover == INVALID_HANDLE_VALUE;
  }
  return Step;
}

int FinishUndo(Undo *Step) {
  bool Done = SetLength(Step->File, Step->Length) && !Step->Failed;
  if (Step->Remover != INVALID_HANDLE_VALUE) {
    Done = RemoveName(Step->Remover) && Done;
    CloseHandle(Step->Remover);
  }
  return Done ? 0 : -1;
}

int UndoOutput(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  Undo Step = PrepareUndo(Output);
  return FinishUndo(&Step);
}

BOOL WINAPI OnConsoleEvent(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  // Never left: the main thread cannot arm, cut back or release from here
  // on. It may still be writing to the output, so it is stopped before the
  // cut-back; and as it may then hold a lock of the C runtime or of the heap,
  // whatever needs one (looking the name up) is done before it is stopped.
  AcquireSRWLockExclusive(&Guard);
  if (Armed && Guarded.Regular) {
    Undo Step = PrepareUndo(&Guarded);
    // Asking for the context waits until the thread has really stopped.
    SuspendThread(MainThread);
    CONTEXT Context{};
    Context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(MainThread, &Context);
    FinishUndo(&Step);
  }
  // The status that Ctrl-C gives any console program.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// Wraps File as a C stream through a handle of its own, so that closing the
// stream neither releases the lock nor loses the handle that cuts the file
// back. For a file on disk that handle is a second open of the file, not a
// duplicate: a write that the console handler stops half way then holds
// nothing that the cut-back through File waits for.
std::FILE *OpenStream(HANDLE File, bool Regular) {
  HANDLE Copy = INVALID_HANDLE_VALUE;
  if (Regular)
    Copy = ReOpenSame(File, GENERIC_READ | GENERIC_WRITE);
  else if (!DuplicateHandle(GetCurrentProcess(), File, GetCurrentProcess(), &Copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS))
    Copy = INVALID_HANDLE_VALUE;
  if (Copy == INVALID_HANDLE_VALUE)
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

// Opens Path for the output. Created tells whether this open made it.
HANDLE OpenOutputHandle(const char *Path, bool *Created) {
  *Created = true;
  HANDLE File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    *Created = false;
    File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return File;
}

// Whether the open that just failed with ERROR_ACCESS_DENIED met a name
// whose removal is pending, which goes once the remover's handles close.
bool IsRemovalPending() {
  using LastStatusCall = NTSTATUS(NTAPI *)();
  FARPROC Call = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus");
  auto LastStatus = reinterpret_cast<LastStatusCall>(reinterpret_cast<void (*)()>(Call));
  return LastStatus && static_cast<DWORD>(LastStatus()) == 0xC0000056; // STATUS_DELETE_PENDING
}

// Closes an output that failed before it was armed, and removes it when this
// run created it, nothing has been written to it and Path still leads to it.
void Discard(const OutputFile *Output) {
  LARGE_INTEGER Size{};
  if (Output->Created && GetFileSizeEx(ToHandle(Output->Handle), &Size) && Size.QuadPart == 0)
    UndoOutput(Output);
  CloseHandle(ToHandle(Output->Handle));
}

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

} // namespace

bool (*OutputLockHook)(const char *Path, bool Locked) = nullptr;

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

bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output) {
  FileIdentity A, B;
  HANDLE File = ToHandle(_get_osfhandle(_fileno(Input)));
  return GetIdentity(File, &A) && GetIdentity(ToHandle(Output->Handle), &B) && SameIdentity(A, B);
}

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  Output->Path = Path;
  bool WasPending = false;
  // Held from before the open to the arming, so that an interruption in
  // between waits and then finds the file armed (and removes one this open
  // created); let go only to wait for the run that holds the output.
  AcquireSRWLockExclusive(&Guard);
  for (int Attempt = 0;; Attempt++) {
    bool Created = false;
    HANDLE File = OpenOutputHandle(Path, &Created);
    if (File == INVALID_HANDLE_VALUE) {
      DWORD Error = GetLastError();
      // Gone in between, or still being removed by the run before: again.
      bool Transient = Error == ERROR_FILE_NOT_FOUND ||
                       (Error == ERROR_ACCESS_DENIED && (WasPending || IsRemovalPending()));
      if (Transient && Attempt < 100) {
        Sleep(Error == ERROR_ACCESS_DENIED ? 1 : 0);
        continue;
      }
      break;
    }
    if (Created)
      PrepareParting(Path);
    *Output = {reinterpret_cast<std::intptr_t>(File), Path, GetFileType(File) == FILE_TYPE_DISK,
               Created, 0};
    if (Output->Regular) {
      int Locked = LockOutput(File, false);
      if (Locked == 0) {
        // Another run holds the output: not this run's file until the lock
        // is taken, so nothing is armed while waiting.
        ReleaseSRWLockExclusive(&Guard);
        Locked = LockOutput(File, true);
        AcquireSRWLockExclusive(&Guard);
      }
      if (OutputLockHook)
        Locked = OutputLockHook(Path, Locked > 0) ? 1 : -1;
      if (Locked < 0) {
        // Without the lock a new file stays, empty: a run that did get it
        // may be appending to it, and removing it would lose that block.
        CloseHandle(File);
        break;
      }
      FILE_STANDARD_INFO Info{};
      LARGE_INTEGER Size{};
      if (!GetFileInformationByHandleEx(File, FileStandardInfo, &Info, sizeof Info) ||
          !GetFileSizeEx(File, &Size)) {
        Discard(Output);
        break;
      }
      // The run that held the lock may have removed the file (its rollback)
      // or someone may have put another in its place: start again on what
      // the name leads to now, and give up on a name that keeps changing.
      if (Info.DeletePending || !IsStillNamed(File, Path)) {
        WasPending = WasPending || Info.DeletePending;
        CloseHandle(File);
        if (Attempt < 100)
          continue;
        break;
      }
      Output->OldSize = static_cast<std::uint64_t>(Size.QuadPart);
    }
    std::FILE *Stream = OpenStream(File, Output->Regular);
    if (!Stream) {
      Discard(Output);
      break;
    }
    Guarded = *Output;
    Armed = true;
    ReleaseSRWLockExclusive(&Guard);
    return Stream;
  }
  ReleaseSRWLockExclusive(&Guard);
  return nullptr;
}

int RestoreOutputFile(const OutputFile *Output) {
  AcquireSRWLockExclusive(&Guard);
  int Result = UndoOutput(Output);
  ReleaseSRWLockExclusive(&Guard);
  return Result;
}

void ReleaseOutputFile(OutputFile *Output) {
  // An interruption that holds the guard ends the process here.
  AcquireSRWLockExclusive(&Guard);
  Armed = false;
  ReleaseSRWLockExclusive(&Guard);
  CloseHandle(ToHandle(Output->Handle));
  Output->Handle = -1;
}

// Straight to the handle, not through the C library, whose console output
// is not the same on every runtime.
static int WriteStandardText(DWORD Which, const char *Text, std::size_t Length) {
  std::string Dos;
  Dos.reserve(Length + Length / 8);
  for (std::size_t At = 0; At < Length; At++) {
    if (Text[At] == '\n')
      Dos += '\r';
    Dos += Text[At];
  }
  if (Dos.empty())
    return 0;
  HANDLE Out = GetStdHandle(Which);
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

int WriteConsoleText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_OUTPUT_HANDLE, Text, Length);
}

void SetUpProcess() {
  // Without standard handles, a number left in their place could come to
  // name a file that this run opens, and console text would go into it.
  // The NUL device takes every missing one, before anything is opened.
  for (DWORD Which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!IsMissing(GetStdHandle(Which)))
      continue;
    HANDLE Null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (Null != INVALID_HANDLE_VALUE)
      SetStdHandle(Which, Null);
  }
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int WriteErrorText(const char *Text, std::size_t Length) {
  return WriteStandardText(STD_ERROR_HANDLE, Text, Length);
}
