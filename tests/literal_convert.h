#ifndef CHEATLINES_LITERAL_CONVERT_H
#define CHEATLINES_LITERAL_CONVERT_H

#include <cstdint>
#include <string>

// A second converter, for checking the tool's: as plain as the formats read,
// sharing no code with the tool. It reads the DOS text byte by byte into
// lines of at most 2,047 bytes, splits them with the C library's strtok,
// reads the numbers with its sscanf("%x") and writes each code line with its
// snprintf on the line's format, every line feed then stored as CR LF.
struct LiteralResult {
  std::string Output; // the block appended, its closing empty line included
  std::int64_t Count; // code lines written
  // Whether the C library reads every number field taken as the list format
  // does: sscanf saturates a value of 2^64 or more, so a field whose digits,
  // after its sign, its 0x and its leading zeros, are more than 16 cannot
  // be checked here.
  bool Agreed;
};

// Converts the entries of the lowered game GameName in the input list Raw.
LiteralResult ConvertLiterally(const std::string &Raw, const std::string &GameName);

#endif
