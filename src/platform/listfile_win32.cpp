#include "listfile.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include "guard.h"

// File names arrive in the active code page, which the application manifest
// makes UTF-8, so the narrow calls below take any name that Windows allows.

namespace {

// The system's open file, as OutputFile keeps it (as an integer): a handle.
using FileHandle = HANDLE;

FileHandle ToHandle(std::intptr_t Handle) {
  return reinterpret_cast<FileHandle>(Handle); // NOLINT(performance-no-int-to-ptr)
}

std::intptr_t FromHandle(FileHandle File) {
  return reinterpret_cast<std::intptr_t>(File);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether Path still leads to the open File, through any link on the way.
// When that cannot be told, it does not.
bool IsStillNamed(FileHandle File, const char *Path) {
  FileIdentity Open, Named;
  return GetIdentity(FromHandle(File), &Open) && GetPathIdentity(Path, &Named) &&
         SameIdentity(Open, Named);
}

// Opens Path for the output. Created tells whether this open made it. A
// FIFO does not exist here, and a device opens at once, so nothing waits.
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

// Whether the open that just failed with ERROR_ACCESS_DENIED met a name
// whose removal is pending, which goes once the remover's handles close.
bool IsRemovalPending() {
  using LastStatusCall = NTSTATUS(NTAPI *)();
  FARPROC Call = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus");
  auto LastStatus = reinterpret_cast<LastStatusCall>(reinterpret_cast<void (*)()>(Call));
  return LastStatus && static_cast<DWORD>(LastStatus()) == 0xC0000056; // STATUS_DELETE_PENDING
}

// Every run locks the same byte, far past any real data: the lock keeps
// runs apart without barring anyone from reading or writing the list.
OVERLAPPED LockedByte() {
  OVERLAPPED At{};
  At.Offset = 0xFFFFFFFE;
  At.OffsetHigh = 0x7FFFFFFF;
  return At;
}

// A second handle to File with Access, or INVALID_HANDLE_VALUE. Where the
// system reopens a file by its name (Wine does), the name may lead to
// another file by then: that one is never handed out.
HANDLE ReOpenSame(HANDLE File, DWORD Access) {
  HANDLE Again = ReOpenFile(File, Access, ShareAll, 0);
  if (Again == INVALID_HANDLE_VALUE)
    return Again;
  FileIdentity Open, Reopened;
  if (GetIdentity(FromHandle(File), &Open) && GetIdentity(FromHandle(Again), &Reopened) &&
      SameIdentity(Open, Reopened))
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
// Only calls that need neither the C runtime nor the heap: the handlers run
// this with the main thread stopped or crashed.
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

// Cuts the output back to its old length, and removes it through Remover
// (opened with DELETE access) unless that is INVALID_HANDLE_VALUE or its
// removal is pending already (a roll-back before this one). Through handles
// alone.
bool CutAndRemove(const OutputFile *Output, HANDLE Remover) {
  bool Done = SetLength(ToHandle(Output->Handle), Output->OldSize);
  if (Remover == INVALID_HANDLE_VALUE)
    return Done;
  FILE_STANDARD_INFO Info{};
  bool Pending = GetFileInformationByHandleEx(Remover, FileStandardInfo, &Info, sizeof Info) &&
                 Info.DeletePending;
  return (Pending || RemoveName(Remover)) && Done;
}

// Removes File's name through a handle with DELETE access made for it now,
// for GiveUpOutput; false when the handle cannot be had.
bool RemoveNow(HANDLE File) {
  HANDLE Remover = ReOpenSame(File, DELETE);
  if (Remover == INVALID_HANDLE_VALUE)
    return false;
  bool Removed = RemoveName(Remover);
  CloseHandle(Remover);
  return Removed;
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
  int Fd = _open_osfhandle(FromHandle(Copy), _O_APPEND | _O_BINARY);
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

// Whether a try at the open met a name whose removal was pending, for the
// tries that follow it; OpenOutputFile clears it.
bool WasPending = false;

} // namespace

OpenAnswer OpenOnce(OutputFile *Output, const char *Path, bool Last) {
  bool Created = false;
  FileHandle File = OpenOutputHandle(Path, &Created);
  if (File == INVALID_HANDLE_VALUE) {
    DWORD Error = GetLastError();
    // Gone in between, or still being removed by the run before: again.
    bool Transient = Error == ERROR_FILE_NOT_FOUND ||
                     (Error == ERROR_ACCESS_DENIED && (WasPending || IsRemovalPending()));
    if (!Transient || Last)
      return OpenFailed;
    Sleep(Error == ERROR_ACCESS_DENIED ? 1 : 0);
    return OpenAgain;
  }
  // Made now, on the main thread: the handler may need it while the main
  // thread is stopped.
  if (Created)
    PrepareParting(Path);
  *Output = {FromHandle(File), Path, false, Created, 0, -1, {}};
  Output->Regular = GetFileType(File) == FILE_TYPE_DISK;
  return OpenDone;
}

NameAnswer CheckName(OutputFile *Output, const char *Path) {
  FileHandle File = ToHandle(Output->Handle);
  FILE_STANDARD_INFO Info{};
  LARGE_INTEGER Size{};
  if (!GetFileInformationByHandleEx(File, FileStandardInfo, &Info, sizeof Info) ||
      !GetFileSizeEx(File, &Size))
    return NameUnknown;
  WasPending = WasPending || Info.DeletePending;
  if (Info.DeletePending || !IsStillNamed(File, Path))
    return NameElsewhere;
  Output->OldSize = static_cast<std::uint64_t>(Size.QuadPart);
  return NameCurrent;
}

void CloseOutputHandle(const OutputFile *Output) {
  CloseHandle(ToHandle(Output->Handle));
}

std::FILE *GiveUpOutput(const OutputFile *Output) {
  FileHandle File = ToHandle(Output->Handle);
  LARGE_INTEGER Size{};
  if (Output->Created && GetFileSizeEx(File, &Size) && Size.QuadPart == 0 &&
      IsStillNamed(File, Output->Path))
    RemoveNow(File);
  CloseHandle(File);
  return nullptr;
}

std::FILE *FinishOpen(OutputFile *Output) {
  FileHandle File = ToHandle(Output->Handle);
  FileIdentity Identity{};
  if (Output->Regular && !GetIdentity(Output->Handle, &Identity))
    return GiveUpOutput(Output);
  std::FILE *Stream = OpenStream(Output);
  if (!Stream)
    return GiveUpOutput(Output);
  // The handlers remove a list that this run created through a handle made
  // now, as they may look no name up. Held from here to the release, it bars
  // every program that opens the list without sharing deletion (most do not)
  // until then; held from the open, it would bar them while the run waits for
  // the lock too.
  if (Output->Regular && Output->Created) {
    HANDLE Remover = ReOpenSame(File, DELETE);
    if (Remover != INVALID_HANDLE_VALUE)
      Output->Remover = FromHandle(Remover);
  }
  Arm(Output, Identity);
  return Stream;
}

LockAnswer TryLock(std::intptr_t Handle) {
  OVERLAPPED At = LockedByte();
  if (LockFileEx(ToHandle(Handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &At))
    return LockTaken;
  DWORD Error = GetLastError();
  if (Error == ERROR_LOCK_VIOLATION)
    return LockBusy;
  // A file system without locks is used as it is.
  return Error == ERROR_NOT_SUPPORTED || Error == ERROR_INVALID_FUNCTION ? LockTaken : LockFailed;
}

bool WaitForLock(std::intptr_t Handle) {
  OVERLAPPED At = LockedByte();
  return LockFileEx(ToHandle(Handle), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &At) != 0;
}

bool GetIdentity(std::intptr_t Handle, FileIdentity *Identity) {
  FileHandle File = ToHandle(Handle);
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
  bool Found = GetIdentity(FromHandle(File), Identity);
  CloseHandle(File);
  return Found;
}

std::intptr_t InputHandle(std::FILE *Input) {
  return _get_osfhandle(_fileno(Input));
}

bool GetLength(std::intptr_t Handle, std::uint64_t *Length) {
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(ToHandle(Handle), &Size))
    return false;
  *Length = static_cast<std::uint64_t>(Size.QuadPart);
  return true;
}

// Through the handles made before the arming alone: a handler may run this
// while the main thread, stopped or crashed, holds a lock of the heap.
int RollBack(const OutputFile *Output) {
  // What went to a device or a pipe cannot be taken back.
  if (!Output->Regular)
    return 0;
  bool Removes = Output->Created && Output->OldSize == 0;
  bool Done = CutAndRemove(Output, Removes ? ToHandle(Output->Remover) : INVALID_HANDLE_VALUE);
  return Done && (!Removes || Output->Remover != -1) ? 0 : -1;
}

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

std::FILE *OpenOutputFile(OutputFile *Output, const char *Path) {
  // An interruption between the open, which may create the file, and the
  // arming waits, and then finds the file armed (and removes one this open
  // created). Only while another run holds the lock does it come through at
  // once: the file is not this run's until the lock is taken.
  DeferInterruptions();
  WasPending = false;
  std::FILE *Stream = OpenAndArm(Output, Path);
  AllowInterruptions();
  return Stream;
}

int RollBackOutputFile(const OutputFile *Output) {
  // Deferred: the console handler, on its own thread, would otherwise stop
  // the main thread half way through this roll-back and start its own. A
  // list that this run created is removed only while its name still leads
  // to it; the handlers, which may look no name up, remove it in any case.
  DeferInterruptions();
  int Result = 0;
  if (Output->Regular && Output->Created && Output->OldSize == 0 &&
      !IsStillNamed(ToHandle(Output->Handle), Output->Path))
    Result = CutAndRemove(Output, INVALID_HANDLE_VALUE) ? 0 : -1;
  else
    Result = RollBack(Output);
  AllowInterruptions();
  return Result;
}

void ReleaseOutputFile(OutputFile *Output) {
  // A handler that holds the guard ends the process here.
  DeferInterruptions();
  Disarm();
  AllowInterruptions();
  CloseHandle(ToHandle(Output->Handle));
  if (Output->Remover != -1)
    CloseHandle(ToHandle(Output->Remover));
  Output->Handle = -1;
  Output->Remover = -1;
}
