// The result texts of the file transfers: the one writer, the file-open and file-format
// texts and the host's result codes looked up in the ResultCodeTable.
#include "exports/settlement_result_text.h"

#include <charconv>
#include <cstring>

#include "exports/settlement_texts.h"
#include "trace/library_trace.h"

namespace zepra::exports {
namespace {

// Appends `text` to area at `length`; the new length.
std::size_t AppendAt(char* area, std::size_t length, std::string_view text) {
  // Nothing here checks for room: each caller must make sure that `length` plus the text fits in
  // the area. No terminator is written, so the returned length is what marks the end.
  std::memcpy(area + length, text.data(), text.size());
  return length + text.size();
}

}  // namespace

void WriteResultText(char* resultText, std::string_view text) {
  // The count comes from the view, not from a search for a zero byte, so the NUL inside
  // kReceiveComplete is copied too, as its fifteenth byte. The caller's buffer must have room for
  // the whole text, as no size is passed in to check against.
  std::memcpy(resultText, text.data(), text.size());
  trace::CallerText("resultText", "", text);
}

std::string_view ResultCodeText(const unsigned char* resultCode) {
  for (const auto& entry : ResultCodeTable) {
    // Compares the four bytes of the entry's code, so the host's code needs no terminator but must
    // have four readable bytes. A code without an entry, such as "0007", falls through to
    // kOtherResultText.
    if (std::memcmp(resultCode, entry.code.data(), entry.code.size()) == 0) return entry.text;
  }
  return kOtherResultText;
}

std::string_view DetailedText::FileOpenError(const char* filePath) {
  // 512 - 1 - 16 - 1 = 494 path bytes: a longer path is cut there, giving 16 + 494 + 1 = 511 bytes
  // of text and leaving one byte of the area unused.
  constexpr std::size_t kLongestPath =
      kFileOpenErrorArea - 1 - kFileOpenErrorLead.size() - kFileOpenErrorTail.size();
  std::size_t pathLength = 0;  // never read past the path's terminator nor past what fits
  while (pathLength < kLongestPath && filePath[pathLength] != '\0') ++pathLength;
  std::size_t length = AppendAt(area_.data(), 0, kFileOpenErrorLead);
  length = AppendAt(area_.data(), length, std::string_view(filePath, pathLength));
  length = AppendAt(area_.data(), length, kFileOpenErrorTail);
  return {area_.data(), length};
}

std::string_view DetailedText::FileFormatError(std::int64_t line) {
  char* const area = area_.data();
  const std::size_t lead = AppendAt(area, 0, kFileFormatErrorLead);
  char* end = std::to_chars(area + lead, area + area_.size(), line).ptr;
  const std::size_t length =
      AppendAt(area, static_cast<std::size_t>(end - area), kFileFormatErrorTail);
  return {area, length};
}

std::string_view FailureText(const edi::TransferFault& fault, const char* filePath,
                             DetailedText& detail) {
  using Error = edi::TransferError;
  // The path, badLine and hostCode are each used in one case only. The two texts built in `detail`
  // are views into it, so it must outlive the returned view; the others are constants and stay
  // valid.
  switch (fault.error) {
    case Error::kSocketStartError:
      return kSocketStartError;
    case Error::kOpenSocketError:
      return kOpenSocketError;
    case Error::kFileOpenError:
      return detail.FileOpenError(filePath);
    case Error::kFileReadError:
      return kFileReadError;
    case Error::kFileFormatError:
      return detail.FileFormatError(fault.badLine);
    case Error::kFileTooLarge:
      return kFileTooLarge;
    case Error::kFileWriteError:
      return kFileWriteError;
    case Error::kHostSendError:
      return kHostSendError;
    case Error::kGoAheadTimeOut:
      return kGoAheadTimeOut;
    case Error::kGoAheadError:
      return kGoAheadError;
    case Error::kSendDoneTimeOut:
      return kSendDoneTimeOut;
    case Error::kSendDoneError:
      return kSendDoneError;
    case Error::kHostBlockTimeOut:
      return kHostBlockTimeOut;
    case Error::kHostBlockError:
      return kHostBlockError;
    case Error::kHostRefused:
      return ResultCodeText(fault.hostCode.data());
  }
  return kOtherResultText;  // no other error is made
}

}  // namespace zepra::exports
