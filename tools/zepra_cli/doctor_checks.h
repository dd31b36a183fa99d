// The checks of zepra doctor, each one line: ok, failed or skipped, what was found, and for
// a failed or skipped check what to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zepra_cli/serial_line.h"

namespace zepra::tools::cli {

enum class CheckStatus { kOk, kFailed, kSkipped };

struct CheckResult {
  std::string name;  // "library", "ping", "approval-port", ...
  CheckStatus status;
  std::string found;   // what the check found, card data masked
  std::string advice;  // what to do (failed, skipped), else empty
};

// What the user asked the doctor to look at.
struct DoctorPlan {
  std::string host = "127.0.0.1";
  std::optional<int> approvalPort, framedPort, settlementPort;
  bool ping = true;
  std::optional<std::string> approvalRequest;  // code page 949 bytes, sent with DataProcess
  std::optional<std::string> framedRequest;    // ... with wDataProcess
  std::optional<LineSettings> com;             // the COM port and its line settings
  std::optional<std::string> probe;            // the message for the terminal; none: ENQ
  int timeoutMs = 3000;                        // each wait: ping, connect, the terminal
};

// Every check, in order: the library; the host by ping and each port by TCP; the
// requests; the COM port and the terminal; the trace.
std::vector<CheckResult> RunDoctor(const DoctorPlan& plan);

const char* StatusName(CheckStatus status);  // "ok", "failed", "skipped"

}  // namespace zepra::tools::cli
