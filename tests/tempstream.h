#ifndef CHEATLINES_TEMPSTREAM_H
#define CHEATLINES_TEMPSTREAM_H

#include <cstdio>

// Windows has no memory streams: the tests and the fuzzers use temporary
// files in their place, made here.

// What the system lets the handle under a temporary stream do. The stream
// is opened for the other way, so that the runtime tries what the system
// then refuses, as it refuses it on any file.
enum TemporaryAccess {
  TemporaryReadWrite, // a stream to write, then read back
  TemporaryWriteOnly, // a stream to read, on which every read fails
  TemporaryReadOnly,  // a stream to write, on which every write fails
};

// A stream onto a new file in the temporary folder, removed when its last
// handle closes, so that nothing is left behind. Returns null on failure.
std::FILE *OpenTemporaryStream(TemporaryAccess Access);

#endif
