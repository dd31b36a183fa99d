// UTF-8 and the system's UTF-16, both ways, for the Windows halves of the zepra command.
#pragma once

#include <string>

namespace zepra::tools::cli {

// Empty when a text does not convert.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const wchar_t* wide);

}  // namespace zepra::tools::cli
