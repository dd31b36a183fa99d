// Failure reply records of the approval exchange.
#include "exports/failure_reply.h"

#include <array>
#include <cstring>
#include <string_view>

#include "exports/failure_texts.h"
#include "trace/library_trace.h"

namespace zepra::exports {
namespace {

using hostlink::FailureCode;

struct FailureRow {
  FailureCode code;
  std::string_view replyCode;
  std::string_view text;
};

constexpr std::array kFailureRows{
    FailureRow{FailureCode::kSocketStart, "XX01", kSocketStartErrorText},
    FailureRow{FailureCode::kOpenSocket, "XX03", kOpenSocketErrorText},
    FailureRow{FailureCode::kHostSend, "XX04", kHostSendErrorText},
    FailureRow{FailureCode::kReadFromHost, "XX05", kReadFromHostErrorText},
    FailureRow{FailureCode::kTimeout, "XX06", kReadFromHostTimeoutText},
    FailureRow{FailureCode::kAckSend, "XX07", kHostAckSendErrorText},
    FailureRow{FailureCode::kReadEot, "XX08", kReadEotErrorText},
};

const FailureRow& RowOf(FailureCode code) {
  for (const auto& row : kFailureRows) {
    if (row.code == code) return row;
  }
  return kFailureRows[3];  // not reached: every enumerator has its row
}

void Put(unsigned char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
}

}  // namespace

void MakeFailureReply(const char* requestText, char* replyBuffer, FailureCode code) {
  if (replyBuffer == nullptr) return;
  const FailureRow& row = RowOf(code);
  const char* request = requestText != nullptr ? requestText : "";
  int codeOffset = 0;
  int textOffset = 0;
  if (request[0] == '1' || request[0] == '2') {
    codeOffset = kShortRecordCodeOffset;
    textOffset = kShortRecordTextOffset;
  } else if (request[0] == '3' && request[1] == '0') {
    codeOffset = kLongRecordCodeOffset;
    textOffset = kLongRecordTextOffset;
  } else {
    std::memcpy(replyBuffer, row.text.data(), row.text.size());
    trace::CallerText("replyBuffer", "failure text", row.text);
    return;
  }

  std::array<unsigned char, kFailureRecordSize> record{};
  // The echo stops at the request's zero byte: nothing past it is read.
  std::size_t echoed = 0;
  while (echoed < kRequestEchoSize && request[echoed] != '\0') ++echoed;
  std::memcpy(record.data(), request, echoed);
  Put(record.data() + kRecordMarkOffset, "RS");
  Put(record.data() + codeOffset, row.replyCode);
  Put(record.data() + textOffset, row.text);
  std::memcpy(replyBuffer, record.data(), record.size());
  trace::CallerText("replyBuffer", "failure record, reply code", row.replyCode);
  trace::CallerText("replyBuffer", "failure record, text", row.text);
}

}  // namespace zepra::exports
