// The outcome classes of the approval and framed exchanges.
#include "hostlink/exchange_outcome.h"

namespace zepra::hostlink {

std::string_view OutcomeWords(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kComplete:
      return "outcome complete";
    case ExchangeOutcome::kNotSent:
      return "outcome not sent (safe to retry)";
    case ExchangeOutcome::kUnknown:
      break;
  }
  return "outcome unknown (reverse or inquire)";
}

ExchangeOutcome ApprovalOutcome(FailureCode code) {
  switch (code) {
    case FailureCode::kSocketStart:
    case FailureCode::kOpenSocket:
    case FailureCode::kHostSend:
      return ExchangeOutcome::kNotSent;
    case FailureCode::kReadFromHost:
    case FailureCode::kTimeout:
    case FailureCode::kAckSend:
    case FailureCode::kReadEot:
      break;
  }
  return ExchangeOutcome::kUnknown;
}

ExchangeOutcome FramedOutcome(FramedError error) {
  switch (error) {
    case FramedError::kSocketStart:
    case FramedError::kOpenSocket:
    case FramedError::kNoEnq:
    case FramedError::kHostSend:
      return ExchangeOutcome::kNotSent;
    case FramedError::kTimeout:
    case FramedError::kReceive:
    case FramedError::kNakLimit:
    case FramedError::kCheckLimit:
      break;
  }
  return ExchangeOutcome::kUnknown;
}

}  // namespace zepra::hostlink
