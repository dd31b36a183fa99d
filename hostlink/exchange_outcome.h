// The outcome class of a host exchange: what its result leaves the POS to decide. The
// integration guide's outcome tables give the same classes; the trace names the class on
// the last line of every host exchange.
#pragma once

#include <string_view>

#include "hostlink/exchange_failures.h"

namespace zepra::hostlink {

enum class ExchangeOutcome {
  kComplete,  // the exchange finished: the host's answer is in the buffer
  kNotSent,   // the host certainly did not act on the request: safe to retry
  kUnknown,   // the request went out and no complete answer came back: reverse or inquire
};

// "outcome complete", "outcome not sent (safe to retry)", "outcome unknown (reverse or
// inquire)".
std::string_view OutcomeWords(ExchangeOutcome outcome);

// DataProcess: no connection or no whole request leaves nothing at the host; from the
// request's send on, the host may have acted.
ExchangeOutcome ApprovalOutcome(FailureCode code);

// wDataProcess: without ENQ, or with the frame refused or not sent, the host took no whole
// request; the time-out covers the wait for ENQ and for the reply alike (one text), so it
// counts as unknown.
ExchangeOutcome FramedOutcome(FramedError error);

// Keeps an exchange's outcome for a caller that asked for it (null: nobody did).
inline void Tell(ExchangeOutcome* told, ExchangeOutcome outcome) {
  if (told != nullptr) *told = outcome;
}

}  // namespace zepra::hostlink
