// The result texts of the file transfers: fixed texts, the file-open and file-format texts
// and the host's result codes looked up in the ResultCodeTable.
#include "edi/result_text.h"

#include <charconv>
#include <cstring>

#include "edi/edi_texts.h"
#include "trace/library_trace.h"

namespace zepra::edi {

void WriteResultText(char* resultText, std::string_view text) {
  std::memcpy(resultText, text.data(), text.size());
  trace::CallerText("resultText", "", text);
}

void WriteFileOpenError(char* resultText, const char* filePath) {
  constexpr size_t kLongestPath =
      kFileOpenErrorArea - 1 - kFileOpenErrorLead.size() - kFileOpenErrorTail.size();
  size_t pathLength = 0;  // never read past the path's terminator nor past what fits
  while (pathLength < kLongestPath && filePath[pathLength] != '\0') ++pathLength;
  char area[kFileOpenErrorArea];
  size_t length = 0;
  std::memcpy(area, kFileOpenErrorLead.data(), kFileOpenErrorLead.size());
  length += kFileOpenErrorLead.size();
  std::memcpy(area + length, filePath, pathLength);
  length += pathLength;
  std::memcpy(area + length, kFileOpenErrorTail.data(), kFileOpenErrorTail.size());
  length += kFileOpenErrorTail.size();
  WriteResultText(resultText, std::string_view(area, length));
}

void WriteFileFormatError(char* resultText, std::int64_t line) {
  char area[kFileFormatErrorLead.size() + 20 + kFileFormatErrorTail.size()];
  std::memcpy(area, kFileFormatErrorLead.data(), kFileFormatErrorLead.size());
  char* end = std::to_chars(area + kFileFormatErrorLead.size(), area + sizeof area, line).ptr;
  std::memcpy(end, kFileFormatErrorTail.data(), kFileFormatErrorTail.size());
  end += kFileFormatErrorTail.size();
  WriteResultText(resultText, std::string_view(area, static_cast<std::size_t>(end - area)));
}

std::string_view ResultCodeText(const unsigned char* resultCode) {
  for (const auto& entry : kResultCodeTable) {
    if (std::memcmp(resultCode, entry.code.data(), entry.code.size()) == 0) return entry.text;
  }
  return kOtherResultText;
}

void WriteHostResultText(char* resultText, const unsigned char* resultCode) {
  WriteResultText(resultText, ResultCodeText(resultCode));
}

}  // namespace zepra::edi
