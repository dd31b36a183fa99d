// A settlement transfer as its export runs it: the result text written from how the
// transfer ended (while its session is still open, so the trace shows it before the end),
// and the outcome class told.
#pragma once

#include "edi/settlement_link.h"
#include "edi/settlement_transfers.h"
#include "hostlink/exchange_outcome.h"

namespace zepra::exports {

// EDISendDataProcess's transfer: true when the file went; resultText (at least 33 bytes,
// and 17 more than the path) gets the text, without a terminator.
[[nodiscard]] bool RunSettlementSend(const edi::SettlementLink& link,
                                     const edi::TransferRequest& request, char* resultText,
                                     hostlink::ExchangeOutcome* outcome = nullptr);

// EDIRecvDataProcess's transfer: true when the file came; a terminator follows only the
// success text.
[[nodiscard]] bool RunSettlementReceive(const edi::SettlementLink& link,
                                        const edi::TransferRequest& request, char* resultText,
                                        hostlink::ExchangeOutcome* outcome = nullptr);

}  // namespace zepra::exports
