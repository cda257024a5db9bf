#ifndef CHEATLINES_RUNPROGRAM_H
#define CHEATLINES_RUNPROGRAM_H

#include <string>
#include <vector>

// What a run of a program gave.
struct Result {
  std::string Out;
  std::string Err;
  int Status = -1; // the exit status, or SignalStatus of the signal that ended it
};

// The status that a run ended by Signal gets in Result, as a POSIX shell
// shows it: 128 plus the signal's number.
constexpr int SignalStatus(int Signal) {
  return 128 + Signal;
}

// How a run starts besides its argument vector: on POSIX systems its whole
// environment (empty: this process's); and the standard descriptors closed
// before the program starts, bit N for descriptor N (on Windows, the
// standard handles that it starts without).
struct RunOptions {
  std::vector<std::string> Environment;
  int Closed = 0;
};

// Runs the program at Binary in Folder with the argument vector Argv
// (argument 0 included) and standard input from the null device; collects
// standard output and standard error apart, and the exit status. The tool of
// a cross build is started through its emulator. A failure to start or wait
// is a test failure.
Result RunProgram(const std::string &Binary, const std::vector<std::string> &Argv,
                  const std::string &Folder, const RunOptions &Options = {});

#ifndef _WIN32
// This process's environment with Library preloaded and Orders (each
// NAME=VALUE) added, for a run under a fault library; a sanitized program is
// told to let the library come before its runtime. POSIX only.
std::vector<std::string> FaultEnvironment(const std::string &Library,
                                          const std::vector<std::string> &Orders);
#endif

// Text as a console program's standard output carries it: on Windows, where
// standard output is in text mode, each line feed becomes CR LF.
std::string ConsoleBytes(const std::string &Text);

// Bytes as hexadecimal and printable characters, 16 a line.
std::string HexDump(const std::string &Bytes);

// A test failure naming What, with a hex dump of both sides, unless Expected
// and Actual are equal.
void ExpectBytes(const char *What, const std::string &Expected, const std::string &Actual);

#ifdef _WIN32
// UTF-8 as UTF-16.
std::wstring Widen(const std::string &Utf8);
#endif

#endif
