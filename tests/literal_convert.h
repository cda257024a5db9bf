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
  // does. sscanf("%x") reads the digits as an unsigned long and saturates a
  // value beyond it, where the format keeps the last eight digits: so a
  // field whose digits, after its sign, its 0x and its leading zeros, are
  // more than an unsigned long holds (16 where it has 64 bits, 8 where it
  // has 32: Windows, 32-bit Linux) cannot be checked here.
  bool Agreed;
};

// Converts the entries of the lowered game GameName in the input list Raw.
LiteralResult ConvertLiterally(const std::string &Raw, const std::string &GameName);

#endif
