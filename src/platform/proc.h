#ifndef CHEATLINES_PROC_H
#define CHEATLINES_PROC_H

#include <cstddef>

// The process's own services: text on standard output and standard error,
// and the set-up of a run. proc_posix.cpp and proc_win32.cpp implement them;
// the build picks one. (Not "process.h": MinGW-w64 has a header of that
// name, which its own headers include.)

// Writes Text[0, Length) to standard output at once. On Windows each line
// feed goes out as CR LF, as console programs write it; the text is UTF-8,
// and a console gets it as UTF-16, leaving the console's code page alone.
// Returns 0, or -1 when the write failed.
int WriteStdoutText(const char *Text, std::size_t Length);

// WriteStdoutText for standard error.
int WriteStderrText(const char *Text, std::size_t Length);

// Prepares the process for a run; call it before anything is opened. A
// standard descriptor (input, output, error) that the caller left closed, or
// on Windows a missing standard handle, gets the null device, so that no file
// of the run can take its place. SIGXFSZ is ignored, so that writing past a
// file-size limit fails as a write. Standard output and error are
// unbuffered (each text goes out whole at once in any case), so that they
// never need the heap. Then the interruptions and the crashes are caught
// (InstallEndHandlers in listfile.h): each ends the process as it would have,
// after undoing an armed output.
void SetUpProcess();

#endif
