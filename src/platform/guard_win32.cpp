#include "guard.h"

#include <csignal>
#include <initializer_list>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The console handler and the crash thread run on threads of their own;
// Guard keeps them out while the main thread arms, rolls back or releases
// the output, and a handler keeps it to the end of the process once in.
// GuardHolder is the thread that holds Guard, 0 when none does.
SRWLOCK Guard = SRWLOCK_INIT;
volatile DWORD GuardHolder = 0;
// The thread that the console handler stops before it rolls the output back.
HANDLE MainThread = nullptr;

// A thread of its own for the crash path of a stack overflow, started with
// the handlers, before any output is opened: a thread whose stack overflowed
// has too little of it left for the roll-back (the system's guarantee of
// more is not kept everywhere: Wine does not), so it only wakes this one and
// waits for it, for CrashWait at most.
HANDLE CrashWake = nullptr;
HANDLE CrashDone = nullptr;
DWORD CrashThreadId = 0;
volatile UINT CrashStatus = 0;
volatile DWORD CrashedThread = 0;
volatile bool HandedOver = false; // the crash thread rolls back, not the crashed one
// Set by the first crash, with InterlockedExchange (EndCrash).
volatile LONG Crashing = 0;
constexpr DWORD CrashWait = 5000;

void TakeGuard() {
  AcquireSRWLockExclusive(&Guard);
  GuardHolder = GetCurrentThreadId();
}

[[noreturn]] void Park() {
  for (;;)
    Sleep(INFINITE);
}

BOOL WINAPI OnInterrupt(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  // Never left: the main thread cannot arm, roll back or release from here
  // on. It may still be writing to the output, so it is stopped before the
  // roll-back, which needs nothing that it may hold (the heap, a lock of the
  // C runtime).
  TakeGuard();
  SuspendThread(MainThread);
  // Asking for the context waits until the thread has really stopped.
  CONTEXT Context{};
  Context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(MainThread, &Context);
  RollBackArmed();
  // The status that Ctrl-C gives any console program.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// The crash path: the console handler's way (take the guard, stop the main
// thread) cannot serve a main thread that is itself the one in trouble, so
// this rolls back directly, with what was made before the arming alone.
// Crashed is the thread that crashed.
void RollBackAfterCrash(DWORD Crashed) {
  // A console handler that holds the guard ends the process itself; a
  // guard that the crashed thread held is this path's to go on with.
  if (!TryAcquireSRWLockExclusive(&Guard) && GuardHolder != Crashed)
    Park();
  GuardHolder = GetCurrentThreadId();
  RollBackArmed();
}

// Woken by a crash: rolls back for a thread whose stack overflowed, or
// else only keeps the bound, so that a roll-back that blocks on the crashed
// thread still ends the process after CrashWait.
DWORD WINAPI WaitForCrash(void * /*Unused*/) {
  WaitForSingleObject(CrashWake, INFINITE);
  if (!HandedOver) {
    Sleep(CrashWait);
    TerminateProcess(GetCurrentProcess(), CrashStatus);
  }
  RollBackAfterCrash(CrashedThread);
  SetEvent(CrashDone);
  Park();
}

void StartCrashThread() {
  CrashWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CrashDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Thread = CrashWake && CrashDone
                      ? CreateThread(nullptr, 1 << 16, WaitForCrash, nullptr, 0, &CrashThreadId)
                      : nullptr;
  if (Thread) {
    CloseHandle(Thread);
    return;
  }
  for (HANDLE *Event : {&CrashWake, &CrashDone})
    if (*Event) {
      CloseHandle(*Event);
      *Event = nullptr;
    }
  CrashThreadId = 0;
}

// On the thread that crashed: rolls back here, or, where the stack
// overflowed and too little of it is left, hands the roll-back to the crash
// thread and waits for it. Either way the process ends with Status within
// CrashWait.
[[noreturn]] void EndCrash(UINT Status) {
  DWORD Self = GetCurrentThreadId();
  // A fault of the roll-back itself ends the process at once, with the first
  // crash's code; a later crash on another thread parks, so that the first
  // roll-back is not cut short.
  if (InterlockedExchange(&Crashing, 1) != 0) {
    if (Self == CrashThreadId || Self == CrashedThread)
      TerminateProcess(GetCurrentProcess(), CrashStatus);
    Park();
  }
  CrashStatus = Status;
  CrashedThread = Self;
  HandedOver = Status == static_cast<UINT>(STATUS_STACK_OVERFLOW) && Self != CrashThreadId;
  if (CrashWake)
    SetEvent(CrashWake);
  if (HandedOver && CrashWake)
    WaitForSingleObject(CrashDone, CrashWait);
  else
    RollBackAfterCrash(Self);
  TerminateProcess(GetCurrentProcess(), Status);
  Park();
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

} // namespace

void DeferInterruptions() {
  TakeGuard();
}

void AllowInterruptions() {
  GuardHolder = 0;
  ReleaseSRWLockExclusive(&Guard);
}

void InstallEndHandlers() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
  StartCrashThread();
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}
