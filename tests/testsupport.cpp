#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

std::string ToDos(const std::string &Text) {
  std::string Result;
  for (char C : Text) {
    if (C == '\n')
      Result += '\r';
    Result += C;
  }
  return Result;
}

const char ExampleListLf[] = "# Sample cheat list\n"
                             "[other:Other game]\n"
                             "Lives=40A0:05:00:0:Infinite lives\n"
                             "[game1:Game one]\n"
                             "Lives=4E0E:05:00:0:Infinite lives\n"
                             "Time=4D9C:0:03:4:Timer stop\n"
                             "Score=4E80:12AB:00:1:Big score:Use at start\n"
                             "Dots=4E09:00:00:10:Watch dots\n";

const char ExampleCodeLines[] = "game1:0:4E0E:05:000:Infinite lives\r\n"
                                "game1:0:4D9C:03:040:Timer stop\r\n"
                                "game1:0:4E80:12:000:Big score (1/2):Use at start\r\n"
                                "game1:0:4E81:AB:500:Big score (2/2):Use at start\r\n"
                                "game1:0:4E09:00:998:Watch dots\r\n"
                                "\r\n";

std::string Repeat(char C, std::size_t Count) {
  return std::string(Count, C);
}

std::string RepeatText(const std::string &Text, std::size_t Count) {
  std::string Result;
  for (std::size_t I = 0; I < Count; I++)
    Result += Text;
  return Result;
}

std::unique_ptr<DosInput> OpenMemoryInput(const std::string &Raw) {
  auto Input = std::make_unique<DosInput>();
  // A memory stream cannot be empty.
  std::FILE *File = Raw.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(const_cast<char *>(Raw.data()), Raw.size(), "rb");
  EXPECT_NE(File, nullptr);
  AttachDosInput(Input.get(), File);
  return Input;
}

DosOutput *OpenMemoryOutput(MemoryOutput *Memory) {
  std::FILE *File = open_memstream(&Memory->Buffer, &Memory->Size);
  EXPECT_NE(File, nullptr);
  Memory->Output = std::make_unique<DosOutput>();
  AttachDosOutput(Memory->Output.get(), File);
  return Memory->Output.get();
}

std::string CloseMemoryOutput(MemoryOutput *Memory) {
  EXPECT_EQ(CloseDosOutput(Memory->Output.get()), 0);
  std::string Result(Memory->Buffer, Memory->Size);
  std::free(Memory->Buffer);
  Memory->Buffer = nullptr;
  return Result;
}
