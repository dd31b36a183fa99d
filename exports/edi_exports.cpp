// Exported entry points of the settlement file transfer.
#include "edi/edi_texts.h"
#include "edi/file_receive.h"
#include "edi/file_send.h"
#include "edi/result_text.h"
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
// ("Host Send Error"). True when all are there. resultText is checked by the caller.
bool ArgumentsPresent(const char* hostAddress, const char* headerPrefix, const char* filePath,
                      const char* transferSpec, char* resultText) {
  namespace edi = zepra::edi;
  if (hostAddress == nullptr) {
    edi::WriteResultText(resultText, edi::kOpenSocketError);
  } else if (filePath == nullptr) {
    edi::WriteFileOpenError(resultText, "");
  } else if (headerPrefix == nullptr || transferSpec == nullptr) {
    edi::WriteResultText(resultText, edi::kHostSendError);
  } else {
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

int ZEPRA_CALL EDISendDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) noexcept {
  zepra::trace::ExportCall call("EDISendDataProcess");
  TraceTransferCall(call, hostAddress, hostPort, headerPrefix, filePath, transferSpec,
                    resultText);
  if (resultText == nullptr ||
      !ArgumentsPresent(hostAddress, headerPrefix, filePath, transferSpec, resultText)) {
    return call.Returned(0);
  }
  return call.Returned(zepra::edi::SendSettlementFile(hostAddress, hostPort, headerPrefix,
                                                      filePath, transferSpec, resultText));
}

int ZEPRA_CALL EDIRecvDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) noexcept {
  zepra::trace::ExportCall call("EDIRecvDataProcess");
  TraceTransferCall(call, hostAddress, hostPort, headerPrefix, filePath, transferSpec,
                    resultText);
  if (resultText == nullptr ||
      !ArgumentsPresent(hostAddress, headerPrefix, filePath, transferSpec, resultText)) {
    return call.Returned(0);
  }
  return call.Returned(zepra::edi::ReceiveSettlementFile(hostAddress, hostPort, headerPrefix,
                                                         filePath, transferSpec, resultText));
}

}  // extern "C"
