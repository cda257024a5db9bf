/*
 * Gives ClassifyBlock small texts and compares the runs it cuts them into with runs written out by
 * hand. A helper copies the text into a padded buffer, has it classified, and turns the resulting
 * runs into plain values that can be compared and printed. One test covers lines in the middle of
 * a list, at both depths; the other covers a list's first line, where the block's offset is 0. The
 * expected values rest on byte counts, so a changed text needs its run ends counted again.
 */
#include "lineclass.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosread.h"

namespace {

// A run as the test tells it: its kind, its end, and for a plain run its
// lines, entries and code lines; for a header run, its name.
struct WantRun {
  RunKind Kind;
  // The offset in the block just past the run's last byte; a run begins where the one before it
  // ended. After a 21-byte entry, a header line of 16 bytes with its line feed makes a run that
  // ends at 37.
  std::uint32_t To;
  // The counts and the name default to empty so that a RunPieces case can give its kind and end
  // alone. Classify leaves them empty for that kind too, whatever the run itself holds.
  std::uint32_t Lines = 0;
  std::uint32_t Entries = 0;
  std::uint32_t CodeLines = 0;
  std::string Name = {};
};

// Classifies Text as a list's one and last block (or a later one, Offset
// past the start), from a buffer with the padding that a block has.
std::vector<WantRun> Classify(const std::string &Text, CheckDepth Depth, std::uint64_t Offset = 1) {
  std::vector<char> Buffer(Text.begin(), Text.end());
  // The padding lies after the text but is not counted in the lengths given to the block, so reads
  // a little past the last byte still fall inside the buffer.
  Buffer.resize(Text.size() + DosInputPad, '\0');
  DosBlock Block{Buffer.data(), Text.size(), Text.size(), Offset, false, true};
  BlockRuns Work{{}, {}};
  ClassifyBlock(Depth, Block, &Work);
  std::vector<WantRun> Got;
  for (const LineRun &Run : Work.Runs) {
    WantRun Seen{Run.Kind, Run.To};
    if (Run.Kind == RunPlain) {
      Seen.Lines = Run.Lines;
      Seen.Entries = Run.Entries;
      Seen.CodeLines = Run.CodeLines;
    } else if (Run.Kind == RunHeader) {
      // A header run holds no text of its own: its name is a stretch of Names, the one string that
      // the headers of a block share.
      Seen.Name = Work.Names.substr(Run.NameAt, Run.NameLength);
    }
    Got.push_back(Seen);
  }
  return Got;
}

std::string Describe(const std::vector<WantRun> &Runs) {
  std::string Shown;
  for (const WantRun &Run : Runs)
    Shown += "{" + std::to_string(Run.Kind) + " to " + std::to_string(Run.To) + ", " +
             std::to_string(Run.Lines) + " lines, " + std::to_string(Run.Entries) + " entries, " +
             std::to_string(Run.CodeLines) + " code lines, '" + Run.Name + "'} ";
  return Shown;
}

bool Same(const std::vector<WantRun> &A, const std::vector<WantRun> &B) {
  // Past this check one index serves both lists.
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); I++)
    if (A[I].Kind != B[I].Kind || A[I].To != B[I].To || A[I].Lines != B[I].Lines ||
        A[I].Entries != B[I].Entries || A[I].CodeLines != B[I].CodeLines || A[I].Name != B[I].Name)
      return false;
  return true;
}

TEST(ClassifyBlock, TellsEachLineFromItsOwnBytes) {
  struct Case {
    const char *Name;
    std::string Text;
    // At CheckEverything a line that could need a finding goes to the pieces. At CheckSections the
    // same line may stay plain and just be counted, which is why some texts stand here at both
    // depths.
    CheckDepth Depth;
    std::vector<WantRun> Want;
  };
  const std::string Entry = "K=4E0E:05:00:1:Lives\n"; // 21 bytes, 2 code lines
  // An entry writes as many bytes as the flags' low two bits plus 1, one code line for each. So
  // 1FF under flags 0 is too wide for its 1 byte and 10000 under flags 1 for its 2, while the five
  // entries that fit give 1 + 2 + 2 + 1 + 4 = 10 code lines.
  const std::vector<Case> Cases = {
      {"plain entries make one plain run",
       Entry + Entry,
       CheckEverything,
       {{RunPlain, 42, 2, 2, 4}}},
      {"CR LF ends a plain line too",
       "K=1:2:3:0:x\r\n",
       CheckEverything,
       {{RunPlain, 13, 1, 1, 1}}},
      {"comments and blank lines are quiet",
       "# note\n\n",
       CheckEverything,
       {{RunPlain, 8, 2, 0, 0}}},
      {"a selectable header is a run of its own, with its name",
       Entry + "[moon:Moonbase]\n" + Entry,
       CheckEverything,
       {{RunPlain, 21, 1, 1, 2}, {RunHeader, 37, 0, 0, 0, "moon"}, {RunPlain, 58, 1, 1, 2}}},
      {"a header with capitals is left to the pieces",
       "[Moon:x]\n",
       CheckEverything,
       {{RunPieces, 9}}},
      {"a spaced name is left to the pieces", "[moon :x]\n", CheckEverything, {{RunPieces, 10}}},
      {"an empty field is left to the pieces", "K=1::3:0:x\n", CheckEverything, {{RunPieces, 11}}},
      {"a line without '=' is read as a piece in a check",
       "no equals\n",
       CheckEverything,
       {{RunPieces, 10}}},
      {"but is nothing to a count", "no equals\n", CheckSections, {{RunPlain, 10, 1, 0, 0}}},
      {"a number with text after it is told in a check",
       "K=1z:2:3:0:x\n",
       CheckEverything,
       {{RunPieces, 13}}},
      {"but counts as taken", "K=1z:2:3:0:x\n", CheckSections, {{RunPlain, 13, 1, 1, 1}}},
      {"flags nothing reads are told", "K=1:2:3:20:x\n", CheckEverything, {{RunPieces, 13}}},
      {"a CR inside a line is left to the pieces",
       "K=1:2\r3:0:x\n",
       CheckEverything,
       {{RunPieces, 12}}},
      {"a NUL is left to the pieces",
       std::string("K=1:2:3:0:x\0y\n", 14),
       CheckEverything,
       {{RunPieces, 14}}},
      {"an indented header is left to the pieces",
       " [moon:x]\n",
       CheckEverything,
       {{RunPieces, 10}}},
      {"a last line without a line end is left to the pieces",
       Entry + "K=1:2:3:0:x",
       CheckEverything,
       {{RunPlain, 21, 1, 1, 2}, {RunPieces, 32}}},
      {"a mark in mid-list is left to the pieces",
       "\xEF\xBB\xBF[b:x]=1:2:3:0:x\n\xEF\xBB\xBF#K=1:2:3:0:x\n",
       CheckEverything,
       {{RunPieces, 35}}},
      {"white space before '#' is left to the pieces",
       " #K=1:2:3:0:x\n",
       CheckEverything,
       {{RunPieces, 14}}},
      {"but both count as entries",
       " #K=1:2:3:0:x\n\xEF\xBB\xBF#K=1:2:3:0:x\n",
       CheckSections,
       {{RunPlain, 30, 2, 2, 2}}},
      // The value that the code lines take: Value, or AltValue where flag
      // 0x04 and a zero Value pick it; none under 0x10.
      {"a value wider than its flags' bytes is told",
       "K=1:1FF:0:0:x\nK=1:0:12345:5:x\nK=1:10000:0:1:x\n",
       CheckEverything,
       {{RunPieces, 46}}},
      {"but counts as taken", "K=1:1FF:0:0:x\n", CheckSections, {{RunPlain, 14, 1, 1, 1}}},
      {"values that fit their bytes are plain",
       "K=1:FF:0:0:x\nK=1:0:1234:5:x\nK=1:00FF:0:1:x\nK=1:1FF:2FF:10:x\nK=1:FFFFFFFF:0:3:x\n",
       CheckEverything,
       {{RunPlain, 79, 5, 5, 10}}},
      {"an AltValue that flag 0x04 may pick, wider than its bytes, goes to the pieces",
       "K=1:5:12345:4:x\n",
       CheckEverything,
       {{RunPieces, 16}}},
      {"lines of pieces join one run", "[A:x]\n[B:y]\n", CheckEverything, {{RunPieces, 12}}},
  };
  for (const Case &C : Cases) {
    // The offset stays at its default of 1, so a mark at the start of a text counts as one in
    // mid-list.
    std::vector<WantRun> Got = Classify(C.Text, C.Depth);
    EXPECT_TRUE(Same(Got, C.Want))
        << C.Name << "\n  got:  " << Describe(Got) << "\n  want: " << Describe(C.Want);
  }
}

TEST(ClassifyBlock, LeavesTheListsFirstLineToThePiecesWhenItMayHoldAMark) {
  // At the list's start, a byte-order mark or UTF-16 is told by the pieces.
  std::vector<WantRun> Got = Classify("\xEF\xBB\xBF[moon:x]\nK=1:2:3:0:x\n", CheckEverything, 0);
  // 3 bytes of mark and 9 of header end the first run at 12; the 12-byte entry after it ends at
  // 24.
  std::vector<WantRun> Want = {{RunPieces, 12}, {RunPlain, 24, 1, 1, 1}};
  EXPECT_TRUE(Same(Got, Want)) << Describe(Got);
  // Without a mark, the first line is an ordinary one.
  Got = Classify("[moon:x]\n", CheckEverything, 0);
  Want = {{RunHeader, 9, 0, 0, 0, "moon"}};
  EXPECT_TRUE(Same(Got, Want)) << Describe(Got);
}

} // namespace
