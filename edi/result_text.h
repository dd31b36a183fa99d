// The result text of a file transfer, written into the caller's resultText buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace zepra::edi {

// "File Open Error(%s)" is formatted in an area of this size, its terminator included.
inline constexpr int kFileOpenErrorArea = 512;

// Copies the text's bytes to the start of resultText: no terminator is added and the
// rest of the buffer is left as it was.
void WriteResultText(char* resultText, std::string_view text);

// Writes "File Open Error(<path>)". A path too long for the 512-byte area is cut so that
// the text, its closing parenthesis kept, is 511 bytes; nothing beyond them is written.
void WriteFileOpenError(char* resultText, const char* filePath);

// Writes "File Format Error(line <line>)", the line number in decimal (at most 31 bytes
// for the lines of a file that can be sent).
void WriteFileFormatError(char* resultText, std::int64_t line);

// Writes the text of a host result code (four bytes) from the ResultCodeTable.
void WriteHostResultText(char* resultText, const unsigned char* resultCode);

// The ResultCodeTable text of a host result code (four bytes compared as bytes).
std::string_view ResultCodeText(const unsigned char* resultCode);

}  // namespace zepra::edi
