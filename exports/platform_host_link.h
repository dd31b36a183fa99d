// What the exports of the host exchanges share: the host link of the platform in force (its
// trace layer included) with the process's one host state, handed to the engines, and the
// end of their trace.
#pragma once

#include "hostlink/exchange_outcome.h"
#include "hostlink/host_exchange.h"
#include "trace/export_trace.h"

namespace zepra::exports {

// The process's host state (the exchange lock, the session, the last message): one for
// every export, so that exchanges from several threads run one at a time.
hostlink::HostState& ProcessHostState();

hostlink::HostLink PlatformHostLink();

// The exchange's result (1 or 0), with its outcome class on the trace's last line.
inline int ConcludedExchange(trace::ExportCall& call, int result,
                             hostlink::ExchangeOutcome outcome) {
  return call.Returned(result, [&] { call.Outcome(hostlink::OutcomeWords(outcome)); });
}

}  // namespace zepra::exports
