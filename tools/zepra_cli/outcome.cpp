// The outcome classes of the host exchanges' results and failure texts.
#include "tools/zepra_cli/outcome.h"

#include <array>

#include "tools/common/approval_wire.h"

namespace zepra::tools::cli {
namespace {

struct Classified {
  std::string_view text;
  Outcome outcome;
};

// DataProcess by reply code: no connection or no whole request leaves nothing at the host;
// from the request's send on, the host may have acted.
constexpr std::array<Classified, 7> kApprovalCodes = {{{"XX01", Outcome::kNotSent},
                                                       {"XX03", Outcome::kNotSent},
                                                       {"XX04", Outcome::kNotSent},
                                                       {"XX05", Outcome::kUnknown},
                                                       {"XX06", Outcome::kUnknown},
                                                       {"XX07", Outcome::kUnknown},
                                                       {"XX08", Outcome::kUnknown}}};
// DataProcess by message text, for requests whose failure reply carries no code.
constexpr std::array<Classified, 7> kApprovalTexts = {
    {{"Socket Start Error.", Outcome::kNotSent},
     {"Open Socket Error.", Outcome::kNotSent},
     {"Host Send Error.", Outcome::kNotSent},
     {"Read From Host Error.", Outcome::kUnknown},
     {"Read From Host Timeout", Outcome::kUnknown},
     {"Host ACK Send Error.", Outcome::kUnknown},
     {"Read EOT From Host Error.", Outcome::kUnknown}}};

// wDataProcess: without ENQ, or with the frame refused or not sent, the host took no whole
// request; "wReadFromHost TimeOut" covers the wait for ENQ and for the reply alike.
constexpr std::array<Classified, 8> kFramedTexts = {
    {{"Socket Start Error", Outcome::kNotSent},
     {"Open Socket Error", Outcome::kNotSent},
     {"WAIT ENQ ERROR", Outcome::kNotSent},
     {"Host Send Error", Outcome::kNotSent},
     {"wReadFromHost TimeOut", Outcome::kUnknown},
     {"RECV_DATA ERROR", Outcome::kUnknown},
     {"CRC CHECK ERROR", Outcome::kUnknown},
     {"CRC Check ERROR", Outcome::kUnknown}}};

// EDISendDataProcess: only after FT03 has gone out may the host have taken the file.
constexpr std::array<Classified, 2> kSendUnknownTexts = {
    {{"wReadFromHost TimeOut", Outcome::kUnknown}, {"WAIT FT13 ERROR", Outcome::kUnknown}}};

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

template <std::size_t N>
const Classified* Find(const std::array<Classified, N>& table, std::string_view text) {
  for (const Classified& entry : table) {
    if (StartsWith(text, entry.text)) return &entry;
  }
  return nullptr;
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete:
      return "complete";
    case Outcome::kNotSent:
      return "not_sent";
    case Outcome::kUnknown:
      return "unknown";
  }
  return "unknown";
}

const char* OutcomeAdvice(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete:
      return "";
    case Outcome::kNotSent:
      return "not sent: safe to retry";
    case Outcome::kUnknown:
      return "outcome unknown: the request was sent and no complete reply came back";
  }
  return "";
}

int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete:
      return 0;
    case Outcome::kNotSent:
      return 1;
    case Outcome::kUnknown:
      return 2;
  }
  return 2;
}

Outcome ClassifyApproval(int result, std::string_view request, std::string_view reply) {
  if (result == 1) return Outcome::kComplete;
  // A failure reply that is none of the library's: nothing says the host did not act.
  const std::string_view code = FailureReplyCode(request, reply);
  if (!code.empty()) {
    const Classified* entry = Find(kApprovalCodes, code);
    return entry != nullptr ? entry->outcome : Outcome::kUnknown;
  }
  const Classified* entry = Find(kApprovalTexts, FailureReplyText(request, reply));
  return entry != nullptr ? entry->outcome : Outcome::kUnknown;
}

Outcome ClassifyFramed(int result, std::string_view reply) {
  if (result == 1) return Outcome::kComplete;
  const Classified* entry = Find(kFramedTexts, reply);
  return entry != nullptr ? entry->outcome : Outcome::kUnknown;
}

Outcome ClassifyFileSend(int result, std::string_view resultText) {
  if (result == 1) return Outcome::kComplete;
  // Every other failure text (the setup's, the file's, a host result code while awaiting
  // FT12, the FT12 waits, a failed send) comes before the host has had the end of the file.
  const Classified* entry = Find(kSendUnknownTexts, resultText);
  return entry != nullptr ? entry->outcome : Outcome::kNotSent;
}

Outcome ClassifyFileReceive(int result, std::string_view) {
  // The host never had FR03; the local file may hold the blocks acknowledged before.
  return result == 1 ? Outcome::kComplete : Outcome::kNotSent;
}

}  // namespace zepra::tools::cli
