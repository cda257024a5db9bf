#include "listfile.h"

#include <csignal>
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

// The system's open file, as OutputFile keeps it (as an integer): a handle.
using FileHandle = HANDLE;

FileHandle ToHandle(std::intptr_t Handle) {
  return reinterpret_cast<FileHandle>(Handle); // NOLINT(performance-no-int-to-ptr)
}

// Tries after the first, for a name that keeps changing under the run.
constexpr int MaxRetries = 100;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file's identity: the 64-bit volume serial number and the 128-bit file
// id where the system has them (Windows 8 and later; ReFS needs all 128
// bits), else the 32-bit serial number and the 64-bit file index. Two
// identities compare only when taken the same way.
struct FileIdentity {
  bool Full;
  std::uint64_t Volume;
  unsigned char Id[16];
};

// What an interruption or a crash undoes: a copy of the output and of its
// identity. The console handler runs on a thread of its own; Guard keeps it
// out while the main thread arms, cuts back or releases the output, and the
// handler keeps it to the end of the process once in. GuardHolder is the
// thread that holds Guard, 0 when none does.
SRWLOCK Guard = SRWLOCK_INIT;
volatile DWORD GuardHolder = 0;
struct Guarding {
  OutputFile Output;
  FileIdentity Identity;
};
Guarding Guarded; // valid while Armed
// The complement of Guarded, byte for byte: a crash may have written over
// memory, and a copy that no longer matches its check is left alone.
unsigned char GuardedCheck[sizeof(Guarding)];
bool Armed = false;
// The thread that the handler stops before it cuts the output back.
HANDLE MainThread = nullptr;

void TakeGuard() {
  AcquireSRWLockExclusive(&Guard);
  GuardHolder = GetCurrentThreadId();
}

// From here to AllowInterruptions, an interruption waits.
void DeferInterruptions() {
  TakeGuard();
}

void AllowInterruptions() {
  GuardHolder = 0;
  ReleaseSRWLockExclusive(&Guard);
}

// Both with the interruptions deferred: the guard, not the order of the
// stores, keeps the handler from a half-made copy.
void Disarm() {
  Armed = false;
}

void Arm(const OutputFile *Output, const FileIdentity &Identity) {
  Guarded = {*Output, Identity};
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    GuardedCheck[I] = static_cast<unsigned char>(~Bytes[I]);
  Armed = true;
}

// Whether Guarded still matches its check copy.
bool IsGuardIntact() {
  const auto *Bytes = reinterpret_cast<const unsigned char *>(&Guarded);
  for (std::size_t I = 0; I < sizeof Guarded; I++)
    if (GuardedCheck[I] != static_cast<unsigned char>(~Bytes[I]))
      return false;
  return true;
}

bool GetIdentity(FileHandle File, FileIdentity *Identity) {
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

// Whether Path still leads to the open File, through any link on the way:
// the undo removes the file through a handle, not by its name. When that
// cannot be told, it does not.
bool IsStillNamed(FileHandle File, const char *Path) {
  FileIdentity Open, Named;
  return GetIdentity(File, &Open) && GetPathIdentity(Path, &Named) && SameIdentity(Open, Named);
}

// POSIX makes an open that a signal cut short again; no signal cuts a
// Windows open short.

// Opens Path for the output. Created tells whether this open made it.
FileHandle OpenOutputHandle(const char *Path, bool *Created) {
  *Created = true;
  FileHandle File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    *Created = false;
    File = CreateFileA(Path, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return File;
}

// POSIX follows a dangling link here, to the name that its open creates and
// that its undo removes; the undo here removes through a handle, whatever
// name led to the file.

// Whether the open that just failed with ERROR_ACCESS_DENIED met a name
// whose removal is pending, which goes once the remover's handles close.
bool IsRemovalPending() {
  using LastStatusCall = NTSTATUS(NTAPI *)();
  FARPROC Call = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus");
  auto LastStatus = reinterpret_cast<LastStatusCall>(reinterpret_cast<void (*)()>(Call));
  return LastStatus && static_cast<DWORD>(LastStatus()) == 0xC0000056; // STATUS_DELETE_PENDING
}

// Every run locks the same byte, far past any real data: the lock keeps
// runs apart without barring anyone from reading or writing the list. Waits
// for it; while another run holds it, interruptions come through. A file
// system without locks is used as it is.
bool LockOutput(FileHandle File) {
  OVERLAPPED At{};
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  bool Locked =
      LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At) != 0;
  if (!Locked && GetLastError() == ERROR_LOCK_VIOLATION) {
    AllowInterruptions();
    Locked = LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &At) != 0;
    DWORD Saved = GetLastError();
    DeferInterruptions();
    SetLastError(Saved);
  }
  DWORD Error = GetLastError();
  return Locked || Error == ERROR_NOT_SUPPORTED || Error == ERROR_INVALID_FUNCTION;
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

// The way out of OpenAndArm once the output is open and known: a file that
// this run created is removed while it is still empty (a run that took the
// lock before this one may have appended to it) and still the file at Path,
// through the undo; then it is closed.
std::FILE *AbandonOutput(const OutputFile *Output) {
  LARGE_INTEGER Size{};
  if (Output->Created && GetFileSizeEx(ToHandle(Output->Handle), &Size) && Size.QuadPart == 0)
    UndoOutput(Output);
  CloseHandle(ToHandle(Output->Handle));
  return nullptr;
}

// Wraps the output as a C stream through a handle of its own, so that
// closing the stream neither releases the lock nor loses the handle that
// cuts the file back. For a file on disk that handle is a second open of the
// file, not a duplicate: a write that the console handler stops half way then
// holds nothing that the cut-back through the output's handle waits for.
std::FILE *OpenStream(const OutputFile *Output) {
  FileHandle File = ToHandle(Output->Handle);
  HANDLE Copy = INVALID_HANDLE_VALUE;
  if (Output->Regular)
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

BOOL WINAPI OnInterrupt(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  // Never left: the main thread cannot arm, cut back or release from here
  // on. It may still be writing to the output, so it is stopped before the
  // cut-back; and as it may then hold a lock of the C runtime or of the heap,
  // whatever needs one (looking the name up) is done before it is stopped.
  TakeGuard();
  if (Armed && Guarded.Output.Regular) {
    Undo Step = PrepareUndo(&Guarded.Output);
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

// The crash path: the console handler's way (take the guard, stop the main
// thread) cannot serve a main thread that is itself the one in trouble, so
// this undoes directly, trusting nothing that the crash may have written
// over: only an intact copy, whose handle still leads to the file that the
// run holds, and a file no shorter than it was, is cut back. Then the
// process ends with Status. Crashed is the thread that crashed.
[[noreturn]] void UndoAfterCrash(UINT Status, DWORD Crashed) {
  // A console handler that holds the guard ends the process itself; a
  // guard that the crashed thread held is this path's to go on with.
  if (!TryAcquireSRWLockExclusive(&Guard) && GuardHolder != Crashed)
    for (;;)
      Sleep(INFINITE);
  GuardHolder = GetCurrentThreadId();
  FileIdentity Now;
  LARGE_INTEGER Size{};
  if (Armed && IsGuardIntact() && GetIdentity(ToHandle(Guarded.Output.Handle), &Now) &&
      SameIdentity(Now, Guarded.Identity) &&
      GetFileSizeEx(ToHandle(Guarded.Output.Handle), &Size) &&
      static_cast<std::uint64_t>(Size.QuadPart) >= Guarded.Output.OldSize)
    UndoOutput(&Guarded.Output);
  Armed = false;
  TerminateProcess(GetCurrentProcess(), Status);
  for (;;)
    Sleep(INFINITE);
}

// A thread of its own for the crash path, started before the output is
// opened: a thread whose stack overflowed has too little of it left for the
// undo (the system's guarantee of more is not kept everywhere: Wine does
// not), so the crashed thread only wakes this one and waits.
HANDLE CrashWake = nullptr;
volatile UINT CrashStatus = 0;
volatile DWORD CrashedThread = 0;

DWORD WINAPI WaitForCrash(void * /*Unused*/) {
  WaitForSingleObject(CrashWake, INFINITE);
  UndoAfterCrash(CrashStatus, CrashedThread);
}

void StartCrashThread() {
  if (CrashWake)
    return;
  CrashWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!CrashWake)
    return;
  HANDLE Thread = CreateThread(nullptr, 1 << 16, WaitForCrash, nullptr, 0, nullptr);
  if (!Thread) {
    CloseHandle(CrashWake);
    CrashWake = nullptr;
    return;
  }
  CloseHandle(Thread);
}

// On the thread that crashed: hands the undo to the crash thread, or does
// it here where there is none.
[[noreturn]] void EndCrash(UINT Status) {
  if (!CrashWake)
    UndoAfterCrash(Status, GetCurrentThreadId());
  CrashStatus = Status;
  CrashedThread = GetCurrentThreadId();
  SetEvent(CrashWake);
  for (;;)
    Sleep(INFINITE);
}

// An exception that nothing handled: the process ends with its code, as the
// system would end it, but without the system's crash report, which would
// hold the process, and the output, until someone answers it.
LONG WINAPI OnCrash(EXCEPTION_POINTERS *Exception) {
  EndCrash(static_cast<UINT>(Exception->ExceptionRecord->ExceptionCode));
}

// abort(), from the C runtime: its own exit status, 3, is a normal end of
// this tool ("Unable to write"), so the process ends with the one that
// Windows' own C runtime gives an abort, STATUS_STACK_BUFFER_OVERRUN, a fail
// fast.
void OnAbort(int /*Signal*/) {
  EndCrash(0xC0000409);
}

// OpenOutputFile with the interruptions deferred.
std::FILE *OpenAndArm(OutputFile *Output, const char *Path) {
  bool WasPending = false;
  for (int Attempt = 0;; Attempt++) {
    bool Created = false;
    FileHandle File = OpenOutputHandle(Path, &Created);
    if (File == INVALID_HANDLE_VALUE) {
      DWORD Error = GetLastError();
      // Gone in between, or still being removed by the run before: again.
      bool Transient = Error == ERROR_FILE_NOT_FOUND ||
                       (Error == ERROR_ACCESS_DENIED && (WasPending || IsRemovalPending()));
      if (Transient && Attempt < MaxRetries) {
        Sleep(Error == ERROR_ACCESS_DENIED ? 1 : 0);
        continue;
      }
      return nullptr;
    }
    // Made now, on the main thread: the handler may need it while the main
    // thread is stopped.
    if (Created)
      PrepareParting(Path);
    *Output = {reinterpret_cast<std::intptr_t>(File), Path, false, Created, 0};
    Output->Regular = GetFileType(File) == FILE_TYPE_DISK;
    if (Output->Regular) {
      bool Locked = LockOutput(File);
      if (OutputLockHook)
        Locked = OutputLockHook(Path, Locked);
      if (!Locked) {
        // Without the lock a new file stays, empty: a run that did get it
        // may be appending to it, and removing the name would lose that
        // block.
        CloseHandle(File);
        return nullptr;
      }
      FILE_STANDARD_INFO Info{};
      LARGE_INTEGER Size{};
      if (!GetFileInformationByHandleEx(File, FileStandardInfo, &Info, sizeof Info) ||
          !GetFileSizeEx(File, &Size))
        return AbandonOutput(Output);
      // The run that held the lock may have removed the file (its rollback)
      // or someone may have put another in its place: start again on what
      // the name leads to now. A name that keeps leading elsewhere ends the
      // run, for a block appended to a lost file would be lost with it.
      bool Current = !Info.DeletePending && IsStillNamed(File, Path);
      WasPending = WasPending || Info.DeletePending;
      if (!Current) {
        CloseHandle(File);
        if (Attempt < MaxRetries)
          continue;
        // No name leads to it: nothing to remove it by.
        return nullptr;
      }
      Output->OldSize = static_cast<std::uint64_t>(Size.QuadPart);
    }
    FileIdentity Identity{};
    if (Output->Regular && !GetIdentity(File, &Identity))
      return AbandonOutput(Output);
    std::FILE *Stream = OpenStream(Output);
    if (!Stream)
      return AbandonOutput(Output);
    Arm(Output, Identity);
    return Stream;
  }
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

bool GetRegularFileSize(std::FILE *Input, std::uint64_t *Size) {
  HANDLE File = ToHandle(_get_osfhandle(_fileno(Input)));
  LARGE_INTEGER Length;
  if (File == INVALID_HANDLE_VALUE || GetFileType(File) != FILE_TYPE_DISK ||
      !GetFileSizeEx(File, &Length))
    return false;
  *Size = static_cast<std::uint64_t>(Length.QuadPart);
  return true;
}

bool IsSameFile(const char *PathA, const char *PathB) {
  FileIdentity A, B;
  return GetPathIdentity(PathA, &A) && GetPathIdentity(PathB, &B) && SameIdentity(A, B);
}

bool IsSameOpenFile(std::FILE *Input, const OutputFile *Output) {
  FileIdentity A, B;
  return GetIdentity(ToHandle(_get_osfhandle(_fileno(Input))), &A) &&
         GetIdentity(ToHandle(Output->Handle), &B) && SameIdentity(A, B);
}

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  StartCrashThread();
  // An interruption between the open, which may create the file, and the
  // arming waits, and then finds the file armed (and removes one this open
  // created). Only while another run holds the lock does it come through at
  // once: the file is not this run's until the lock is taken.
  DeferInterruptions();
  std::FILE *Stream = OpenAndArm(Output, Path);
  AllowInterruptions();
  return Stream;
}

int RestoreOutputFile(const OutputFile *Output) {
  // Deferred: the handler, on its own thread, would otherwise stop the main
  // thread half way through this undo and start its own.
  DeferInterruptions();
  int Result = UndoOutput(Output);
  AllowInterruptions();
  return Result;
}

void ReleaseOutputFile(OutputFile *Output) {
  // An interruption that holds the guard ends the process here.
  DeferInterruptions();
  Disarm();
  AllowInterruptions();
  CloseHandle(ToHandle(Output->Handle));
  Output->Handle = -1;
}

void CatchInterruptions() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}
