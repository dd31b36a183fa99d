// The result text of a file transfer: its one writer into the caller's resultText, the
// text of each way a transfer fails, and the texts made from a detail (the path, a line
// number, the host's result code).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "edi/transfer_failure.h"

namespace zepra::exports {

// "File Open Error(%s)" is formatted in an area of this size, its terminator included.
inline constexpr int kFileOpenErrorArea = 512;

// Copies the text's bytes to the start of resultText: no terminator is added and the
// rest of the buffer is left as it was.
void WriteResultText(char* resultText, std::string_view text);

// The ResultCodeTable text of a host result code (four bytes compared as bytes).
std::string_view ResultCodeText(const unsigned char* resultCode);

// The texts made from a detail, held here until the transfer writes its result. Each call
// makes a new text in the same area, so a text stays valid until the next call.
class DetailedText {
 public:
  // "File Open Error(<path>)". A path too long for the 512-byte area is cut so that the
  // text, its closing parenthesis kept, is 511 bytes.
  std::string_view FileOpenError(const char* filePath);

  // "File Format Error(line <line>)", the line number in decimal (at most 31 bytes for the
  // lines of a file that can be sent).
  std::string_view FileFormatError(std::int64_t line);

 private:
  std::array<char, kFileOpenErrorArea> area_{};
};

// The text of `fault`; `filePath` is the path the transfer was given. Made in `detail`
// where it needs more than a fixed text.
std::string_view FailureText(const edi::TransferFault& fault, const char* filePath,
                             DetailedText& detail);

}  // namespace zepra::exports
