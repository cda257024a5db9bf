#include "console.h"

#include <charconv>

#include "proc.h"

void FlushConsole(Console *Out) {
  if (!Out->Failed && !Out->Text.empty() && WriteStdoutText(Out->Text.data(), Out->Text.size()))
    Out->Failed = true;
  Out->Text.clear();
}

static void FlushWhenFull(Console *Out) {
  if (Out->Text.size() >= 1 << 16)
    FlushConsole(Out);
}

void PrintConsoleText(Console *Out, const std::string &Text) {
  Out->Text += Text;
  FlushWhenFull(Out);
}

void PrintCount(Console *Out, std::int64_t Entries, std::int64_t Lines, const std::string &Name) {
  // A list may hold a game in every section, so the line is put together in
  // place.
  char Figures[48];
  char *End = std::to_chars(Figures, Figures + 20, Entries).ptr;
  *End++ = '\t';
  End = std::to_chars(End, End + 20, Lines).ptr;
  *End++ = '\t';
  Out->Text.append(Figures, static_cast<std::size_t>(End - Figures));
  Out->Text += Name;
  Out->Text += '\n';
  FlushWhenFull(Out);
}
