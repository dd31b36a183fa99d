// Settlement data for the tests: numbered 152-byte lines with Korean and high bytes in
// them, as files and as the LF-ended record text that data blocks carry.
#pragma once

#include <cstdio>
#include <string>

namespace zepra::testing {

// Line `index`: 150 data bytes (its number, code page 949 text, filler) and CR LF.
inline std::string SettlementLine(int index) {
  char number[16];
  std::snprintf(number, sizeof number, "R%06d", index);
  // "정산" (settlement) in code page 949, and a byte that is no text at all.
  std::string data = std::string(number) + " \xC1\xA4\xBB\xEA \xFF";
  while (data.size() < 150) data += static_cast<char>('A' + (data.size() + index) % 26);
  return data + "\r\n";
}

// Lines first .. first + count - 1, as a file holds them.
inline std::string SettlementFile(int count, int first = 0) {
  std::string file;
  for (int i = first; i < first + count; ++i) file += SettlementLine(i);
  return file;
}

// The same records as a data block carries them: 150 data bytes and LF each.
inline std::string BlockText(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += SettlementLine(i).substr(0, 150) + "\n";
  return text;
}

}  // namespace zepra::testing
