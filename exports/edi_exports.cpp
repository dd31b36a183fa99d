// Exported entry points of the settlement file transfer.
#include "edi/file_receive.h"
#include "edi/file_send.h"
#include "zepra.h"

extern "C" {

int ZEPRA_CALL EDISendDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) {
  return zepra::edi::SendSettlementFile(hostAddress, hostPort, headerPrefix, filePath,
                                        transferSpec, resultText);
}

int ZEPRA_CALL EDIRecvDataProcess(const char* hostAddress, int hostPort,
                                  const char* headerPrefix, const char* filePath,
                                  const char* transferSpec, char* resultText) {
  return zepra::edi::ReceiveSettlementFile(hostAddress, hostPort, headerPrefix, filePath,
                                           transferSpec, resultText);
}

}  // extern "C"
