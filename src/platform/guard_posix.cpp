#include "guard.h"

#include <cerrno>
#include <csignal>

namespace {

// Every signal whose default action ends the process. The faults end it
// whatever the caller set (the kernel resets an ignored or blocked fault to
// its default and kills), so they are always caught; the others are caught
// only where the caller left the default action: one that it ignores (nohup,
// a background job) stays ignored, and a handler of its own (a profiler's
// SIGPROF) stays. The real-time signals join the others at run time.
// SIGXFSZ is not here: SetUpProcess ignores it, so that a file-size limit is
// a write error.
struct EndSignal {
  int Signal;
  bool Fault;
};
constexpr EndSignal EndSignals[] = {
    {SIGHUP, false},    {SIGINT, false},  {SIGQUIT, false}, {SIGILL, true},   {SIGTRAP, true},
    {SIGABRT, true},    {SIGBUS, true},   {SIGFPE, true},   {SIGSEGV, true},  {SIGUSR1, false},
    {SIGUSR2, false},   {SIGPIPE, false}, {SIGALRM, false}, {SIGTERM, false}, {SIGXCPU, false},
    {SIGVTALRM, false}, {SIGPROF, false}, {SIGSYS, true},
#ifdef SIGSTKFLT
    {SIGSTKFLT, false},
#endif
#ifdef SIGPWR
    {SIGPWR, false},
#endif
#ifdef SIGPOLL
    {SIGPOLL, false}, // SIGIO on Linux
#endif
};

// The handler's own stack, so that a run whose stack overflowed is rolled
// back too. Static: it is there before the output is opened, and costs no
// allocation.
alignas(16) char HandlerStack[1 << 16];

// The asynchronous signals that the handler took over, which wait from the
// open to the arming; and the signal mask from before DeferInterruptions.
sigset_t Deferred;
sigset_t Allowed;

void OnEnd(int Signal) {
  int Saved = errno;
  RollBackArmed();
  errno = Saved;
  // Ends the process as the signal would have, so that the parent sees it:
  // the signal waits, blocked, until the handler returns.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  raise(Signal);
}

// Whether the caller left Signal's default action.
bool IsDefault(int Signal) {
  struct sigaction Old {};
  return sigaction(Signal, nullptr, &Old) == 0 && (Old.sa_flags & SA_SIGINFO) == 0 &&
         Old.sa_handler == SIG_DFL;
}

// Calls Take for each signal of the table, then for each real-time signal.
// glibc keeps 32 and 33 below SIGRTMIN for itself; sigaction refuses them.
template <typename Step> void ForEachEndSignal(Step Take) {
  for (const EndSignal &End : EndSignals)
    Take(End.Signal, End.Fault);
#ifdef SIGRTMIN
  for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; Signal++)
    Take(Signal, false);
#endif
}

} // namespace

void DeferInterruptions() {
  sigprocmask(SIG_BLOCK, &Deferred, &Allowed);
}

void AllowInterruptions() {
  sigprocmask(SIG_SETMASK, &Allowed, nullptr);
}

void InstallEndHandlers() {
  stack_t Stack{};
  Stack.ss_sp = HandlerStack;
  Stack.ss_size = sizeof HandlerStack;
  sigaltstack(&Stack, nullptr);
  struct sigaction Action {};
  Action.sa_handler = OnEnd;
  Action.sa_flags = SA_ONSTACK;
  // Every signal that it catches waits while one is being handled, so that
  // a second one cannot end the run half way through the roll-back.
  sigemptyset(&Action.sa_mask);
  sigemptyset(&Deferred);
  ForEachEndSignal([&](int Signal, bool Fault) {
    if (Fault || IsDefault(Signal))
      sigaddset(&Action.sa_mask, Signal);
  });
  ForEachEndSignal([&](int Signal, bool Fault) {
    if (!sigismember(&Action.sa_mask, Signal) || sigaction(Signal, &Action, nullptr) != 0)
      return;
    if (!Fault)
      sigaddset(&Deferred, Signal);
  });
}
