// Exported entry points of the settlement file transfer.
#include <optional>
#include <string_view>

#include "edi/settlement_link.h"
#include "edi/settlement_transfers.h"
#include "exports/platform_host_link.h"
#include "exports/settlement_result_text.h"
#include "exports/settlement_texts.h"
#include "exports/settlement_transfer.h"
#include "platform/platform.h"
#include "trace/export_trace.h"
#include "zepra.h"

namespace {

// The widths that the transfers read of the header prefix and the transfer spec.
constexpr int kHeaderPrefixBytes = 10;
constexpr int kTransferSpecBytes = 11;

void TraceTransferCall(zepra::trace::ExportCall& call, const char* hostAddress, int hostPort,
                       const char* headerPrefix, const char* filePath, const char* transferSpec,
                       const char* resultText) {
  if (!call.on()) return;
  call.Text("hostAddress", hostAddress).Number("hostPort", hostPort);
  call.Bytes("headerPrefix", headerPrefix, kHeaderPrefixBytes).Text("filePath", filePath);
  call.Bytes("transferSpec", transferSpec, kTransferSpecBytes);
  call.Pointer("resultText", resultText).Begin();
}

// A null argument fails the transfer before anything is started, with the text of the
// step that would have needed it, in the order of the transfer: the host ("Open Socket
// Error"), the file ("File Open Error()", the path taken as empty), the message fields
// ("Host Send Error"). Nothing when all are there.
std::optional<std::string_view> MissingArgument(const char* hostAddress,
                                                const char* headerPrefix, const char* filePath,
                                                const char* transferSpec,
                                                zepra::exports::DetailedText& detail) {
  namespace exports = zepra::exports;
  if (hostAddress == nullptr) return exports::kOpenSocketError;
  if (filePath == nullptr) return detail.FileOpenError("");
  if (headerPrefix == nullptr || transferSpec == nullptr) return exports::kHostSendError;
  return std::nullopt;
}

using Transfer = bool (*)(const zepra::edi::SettlementLink&, const zepra::edi::TransferRequest&,
                          char*, zepra::hostlink::ExchangeOutcome*);

// The transfers' link: the platform in force (its trace layer included).
zepra::edi::SettlementLink PlatformSettlementLink() {
  return {zepra::exports::PlatformHostLink(), zepra::platform::Files()};
}

// One transfer from its export: its arguments checked, then run on the platform's link.
int CheckAndTransfer(Transfer transfer, const char* hostAddress, int hostPort,
                     const char* headerPrefix, const char* filePath, const char* transferSpec,
                     char* resultText, zepra::hostlink::ExchangeOutcome* outcome) {
  *outcome = zepra::hostlink::ExchangeOutcome::kNotSent;
  if (resultText == nullptr) return 0;
  zepra::exports::DetailedText detail;
  if (const auto missing =
          MissingArgument(hostAddress, headerPrefix, filePath, transferSpec, detail)) {
    zepra::exports::WriteResultText(resultText, *missing);
    return 0;
  }
  const zepra::edi::TransferRequest request{hostAddress, hostPort, headerPrefix, filePath,
                                            transferSpec};
  return transfer(PlatformSettlementLink(), request, resultText, outcome) ? 1 : 0;
}

// The whole export: its call line, its arguments checked, the transfer, its result line
// with the outcome class.
int TransferExport(const char* name, Transfer transfer, const char* hostAddress, int hostPort,
                   const char* headerPrefix, const char* filePath, const char* transferSpec,
                   char* resultText) {
  zepra::trace::ExportCall call(name);
  TraceTransferCall(call, hostAddress, hostPort, headerPrefix, filePath, transferSpec,
                    resultText);
  zepra::hostlink::ExchangeOutcome outcome{};
  const int result = CheckAndTransfer(transfer, hostAddress, hostPort, headerPrefix, filePath,
                                      transferSpec, resultText, &outcome);
  return zepra::exports::ConcludedExchange(call, result, outcome);
}

}  // namespace

extern "C" {

int ZEPRA_CALL EDISendDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) noexcept {
  return TransferExport("EDISendDataProcess", zepra::exports::RunSettlementSend, hostAddress,
                        hostPort, headerPrefix, filePath, transferSpec, resultText);
}

int ZEPRA_CALL EDIRecvDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) noexcept {
  return TransferExport("EDIRecvDataProcess", zepra::exports::RunSettlementReceive, hostAddress,
                        hostPort, headerPrefix, filePath, transferSpec, resultText);
}

}  // extern "C"
