// Readable output of the zepra command: hex dumps, Korean as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zepra::tools::cli {

// "<title> (n bytes):", the hex dump, and the bytes as text (code page 949 shown as UTF-8).
void PrintBytes(std::string_view title, std::string_view bytes);

// Code page 949 text (a library result text) as UTF-8, control bytes named.
std::string Cp949ForReading(std::string_view bytes);

// Bytes of a text the user typed: escapes undone (\x03, <ETX>), UTF-8 recoded to code page
// 949. Prints why and returns false when it cannot be.
bool TypedTextToCp949(const std::string& typed, std::string& bytes);

// The text in a zero-filled result buffer: up to its first zero byte.
std::string TextInBuffer(const char* buffer, std::size_t size);

}  // namespace zepra::tools::cli
