// A settlement transfer as its export runs it: its result text and its outcome class.
#include "exports/settlement_transfer.h"

#include <string_view>

#include "exports/settlement_result_text.h"
#include "exports/settlement_texts.h"

namespace zepra::exports {
namespace {

// Writes the one result text when the transfer tells its end.
class ResultTextWriter final : public edi::TransferEndListener {
 public:
  // Keeps the pointers and the view without copying what they refer to, so the result buffer and
  // the path must stay valid until Ended has run.
  ResultTextWriter(char* resultText, std::string_view doneText, const char* filePath)
      : resultText_(resultText), doneText_(doneText), filePath_(filePath) {}

  void Ended(const edi::TransferFailure& failure) override {
    // Must live until the write below is done, since a file-open or file-format text is a view
    // into it.
    DetailedText detail;
    // An empty failure means success and picks doneText_; otherwise the fault is turned into its
    // text.
    WriteResultText(resultText_,
                    failure ? FailureText(*failure, filePath_, detail) : doneText_);
  }

 private:
  char* resultText_;
  std::string_view doneText_;
  const char* filePath_;
};

using Transfer = edi::TransferFailure (*)(const edi::SettlementLink&,
                                          const edi::TransferRequest&,
                                          edi::TransferEndListener&);

bool Run(Transfer transfer, std::string_view doneText, const edi::SettlementLink& link,
         const edi::TransferRequest& request, char* resultText,
         hostlink::ExchangeOutcome* outcome) {
  ResultTextWriter writer(resultText, doneText, request.filePath);
  // The result text is written during this call, when the transfer calls the writer's Ended; the
  // outcome is told only after it returns. The writer is a local of this function, so the transfer
  // must not keep a reference to it.
  const edi::TransferFailure failure = transfer(link, request, writer);
  hostlink::Tell(outcome, edi::TransferOutcome(failure));
  return !failure;
}

}  // namespace

bool RunSettlementSend(const edi::SettlementLink& link, const edi::TransferRequest& request,
                       char* resultText, hostlink::ExchangeOutcome* outcome) {
  // Success writes the 12 bytes of kSendComplete with no NUL behind them, so a caller that reads a
  // C string must have zeroed the buffer beforehand.
  return Run(edi::SendSettlementFile, kSendComplete, link, request, resultText, outcome);
}

bool RunSettlementReceive(const edi::SettlementLink& link, const edi::TransferRequest& request,
                          char* resultText, hostlink::ExchangeOutcome* outcome) {
  return Run(edi::ReceiveSettlementFile, kReceiveComplete, link, request, resultText, outcome);
}

}  // namespace zepra::exports
