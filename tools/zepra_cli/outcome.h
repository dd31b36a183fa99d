// What a failed host exchange leaves the POS to decide: retry, or reverse and inquire.
// The classes, by result and failure text, of DataProcess, wDataProcess, EDISendDataProcess
// and EDIRecvDataProcess; the tables in the integration guide say the same.
#pragma once

#include <string_view>

namespace zepra::tools::cli {

enum class Outcome {
  kComplete,  // the exchange finished; the host's answer is in the buffer
  kNotSent,   // the host certainly did not act on the request: safe to retry
  kUnknown,   // the request went out and no complete answer came back: reverse or inquire
};

// "complete", "not_sent", "unknown".
const char* OutcomeName(Outcome outcome);

// The line printed on standard error for a failure of the class, empty for kComplete.
const char* OutcomeAdvice(Outcome outcome);

// The exit status of the zepra command for the class: 0, 1, 2.
int ExitStatusOf(Outcome outcome);

// DataProcess: `request` chooses where the reply code stands in `reply` (code page 949
// bytes as the library left them; at least 512 readable for the record kinds).
Outcome ClassifyApproval(int result, std::string_view request, std::string_view reply);

// wDataProcess: the failure text at the start of `reply`.
Outcome ClassifyFramed(int result, std::string_view reply);

// EDISendDataProcess and EDIRecvDataProcess: the text in resultText.
Outcome ClassifyFileSend(int result, std::string_view resultText);
Outcome ClassifyFileReceive(int result, std::string_view resultText);

}  // namespace zepra::tools::cli
