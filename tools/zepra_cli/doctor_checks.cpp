// The checks of zepra doctor, through the library as the POS calls it, and the system.
#include "tools/zepra_cli/doctor_checks.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "tools/common/approval_wire.h"
#include "tools/common/framed_wire.h"
#include "tools/common/korean_text.h"
#include "tools/common/transcript.h"
#include "tools/common/version.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/doctor_system.h"
#include "tools/zepra_cli/outcome.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReplyBufferSize = 2048;  // the library asks for at least 1025
constexpr int kSerialPollMs = 20;
constexpr char kEnq = 0x05;
constexpr char kEtx = 0x03;

// PingHost's codes that mean the echo cannot be sent from here at all.
constexpr unsigned int kAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr unsigned int kInvalidHandle = 6;  // ERROR_INVALID_HANDLE: no ICMP handle
constexpr unsigned int kTimedOut = 11010;   // IP_REQ_TIMED_OUT

CheckResult Ok(std::string name, std::string found) {
  return {std::move(name), CheckStatus::kOk, std::move(found), ""};
}
CheckResult Failed(std::string name, std::string found, std::string advice) {
  return {std::move(name), CheckStatus::kFailed, std::move(found), std::move(advice)};
}
CheckResult Skipped(std::string name, std::string why, std::string advice) {
  return {std::move(name), CheckStatus::kSkipped, std::move(why), std::move(advice)};
}

std::string Milliseconds(double milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", milliseconds);
  return text;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The library's version, bitness and key kind. The version is the project's version of
// this build: the library offers none of its own at run time yet (the ZEPRA_VERSION_*
// macros of zepra.h are on their way); the bitness is the process's, which a library it
// loaded shares.
CheckResult CheckLibrary() {
  const std::string file = LoadedLibraryFile();
  std::string found =
      (file.empty() ? std::string("loaded (the system does not say from where)") : file) +
      ": version " + std::string(ProjectVersion()) + ", " + std::to_string(sizeof(void*) * 8) +
      "-bit, ";
  found += HasDevelopmentTrackKeys()
               ? "development track keys (a test build: never for a shop's card data)"
               : "the deployment's track keys";
  return Ok("library", found);
}

unsigned int NetworkOrder(const std::string& address) {
  unsigned char bytes[4] = {};
  unsigned values[4] = {};
  if (std::sscanf(address.c_str(), "%3u.%3u.%3u.%3u", &values[0], &values[1], &values[2],
                  &values[3]) == 4) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(values[i]);
  }
  unsigned int word = 0;
  std::memcpy(&word, bytes, sizeof word);  // the address's bytes in their order in memory
  return word;
}

CheckResult CheckPing(const DoctorPlan& plan) {
  if (!plan.ping) return Skipped("ping", "--no-ping given", "leave it out to ping the host");
  const Clock::time_point start = Clock::now();
  const unsigned int code =
      PingHost(NetworkOrder(plan.host), static_cast<unsigned int>(plan.timeoutMs));
  const double took = MillisecondsSince(start);
  if (code == 0) {
    return Ok("ping", plan.host + " answered the echo in " + Milliseconds(took));
  }
  const std::string found = "PingHost " + plan.host + ": code " + std::to_string(code);
  if (code == kAccessDenied || code == kInvalidHandle) {
    return Failed("ping", found + " (no echo can be sent from here)",
                  "the POS's own PingHost fails the same way: on Linux allow ICMP echo "
                  "sockets to its user (sysctl net.ipv4.ping_group_range); --no-ping leaves "
                  "this check out");
  }
  if (code == kTimedOut) {
    return Failed("ping", found + " (no echo within " + Milliseconds(took) + ")",
                  "check the address and the route; a firewall may drop echoes and still let "
                  "TCP through, which the port checks tell");
  }
  return Failed("ping", found, "check the address and the route to the host");
}

CheckResult CheckPort(const DoctorPlan& plan, const char* name, const char* option,
                      const std::optional<int>& port) {
  if (!port) {
    return Skipped(name, std::string("no ") + option + " given",
                   std::string("give the host's port with ") + option + " to check it");
  }
  const std::string where = plan.host + ":" + std::to_string(*port);
  const ConnectResult result = ConnectWithin(plan.host, *port, plan.timeoutMs);
  if (result.connected) {
    return Ok(name,
              where + " accepted a TCP connection in " + Milliseconds(result.milliseconds));
  }
  std::string advice = "check the address and the network between the POS and the host";
  if (result.timedOut) {
    advice = "check the address, the route and the firewalls between the POS and the host";
  } else if (result.error.find("refused") != std::string::npos) {
    advice = "nothing listens there: check the port, and that the host's service runs";
  }
  return Failed(
      name, where + ": " + result.error + " (after " + Milliseconds(result.milliseconds) + ")",
      advice);
}

std::string OutcomeWords(Outcome outcome) {
  return outcome == Outcome::kNotSent ? "not sent: safe to retry"
                                      : "outcome unknown: reverse or inquire";
}

std::string FailureAdvice(Outcome outcome) {
  return outcome == Outcome::kNotSent
             ? "the request did not reach the host: see the checks above, and the trace"
             : "the host may have acted on it: reverse or inquire before sending it again; "
               "zepra approve --transcript shows every byte of the exchange";
}

// A request check that was not asked for, or cannot run: nullopt when it is to run.
std::optional<CheckResult> NotRequested(const char* name, const char* option,
                                        const char* portOption, const char* function,
                                        bool requested, bool hasPort) {
  if (!requested) {
    return Skipped(name, std::string("no ") + option + " given",
                   std::string("give a request (a real one, or the host's echo request) to "
                               "send it through ") +
                       function);
  }
  if (!hasPort) {
    return Skipped(name, std::string("no ") + portOption + " given",
                   std::string("give the host's port with ") + portOption);
  }
  return std::nullopt;
}

struct Sent {
  int result;
  std::string took;
  std::string reply;  // the caller's buffer after the call
};

Sent Send(decltype(&DataProcess) call, const std::string& host, int port,
          const std::string& request) {
  std::string reply(kReplyBufferSize, '\0');
  const Clock::time_point start = Clock::now();
  const int result = call(host.c_str(), port, request.c_str(), reply.data());
  return {result, Milliseconds(MillisecondsSince(start)), reply};
}

CheckResult CheckApprovalRequest(const DoctorPlan& plan) {
  const char* name = "approval-request";
  if (auto skipped =
          NotRequested(name, "--approval-request", "--approval-port", "DataProcess",
                       plan.approvalRequest.has_value(), plan.approvalPort.has_value())) {
    return *skipped;
  }
  const std::string& request = *plan.approvalRequest;
  const Sent sent = Send(DataProcess, plan.host, *plan.approvalPort, request);
  if (sent.result == 1) {
    return Ok(name, "DataProcess complete in " + sent.took + " (a reply of " +
                        std::to_string(ApprovalReplyEnd(sent.reply).value_or(0)) +
                        " bytes, ACK, EOT)");
  }
  const Outcome outcome = ClassifyApproval(sent.result, request, sent.reply);
  const std::string code(FailureReplyCode(request, sent.reply));
  return Failed(name,
                "DataProcess failed after " + sent.took + ": " +
                    (code.empty() ? "" : "reply code " + code + ", ") +
                    std::string(FailureReplyText(request, sent.reply)) + " (" +
                    OutcomeWords(outcome) + ")",
                FailureAdvice(outcome));
}

CheckResult CheckFramedRequest(const DoctorPlan& plan) {
  const char* name = "framed-request";
  if (auto skipped =
          NotRequested(name, "--framed-request", "--framed-port", "wDataProcess",
                       plan.framedRequest.has_value(), plan.framedPort.has_value())) {
    return *skipped;
  }
  const Sent sent = Send(wDataProcess, plan.host, *plan.framedPort, *plan.framedRequest);
  if (sent.result == 1) {
    return Ok(name, "wDataProcess complete in " + sent.took + " (a reply frame of " +
                        std::to_string(FrameLength(sent.reply)) + " bytes, its check matched)");
  }
  const Outcome outcome = ClassifyFramed(sent.result, sent.reply);
  return Failed(name,
                "wDataProcess failed after " + sent.took + ": " +
                    TextInBuffer(sent.reply.data(), sent.reply.size()) + " (" +
                    OutcomeWords(outcome) + ")",
                FailureAdvice(outcome));
}

std::string PortName(int port) { return "COM" + std::to_string(port); }

CheckResult CheckSerialPort(const DoctorPlan& plan, bool opened) {
  const char* name = "serial-port";
  const std::string port = PortName(plan.com->port);
  if (opened) return Ok(name, port + " opens with " + LineSettingsText(*plan.com));
  std::string advice = "no such port, or another program holds it; check the line settings";
  advice += PortNamingAdvice(plan.com->port);
  return Failed(name,
                "OpenConnection of " + port + " (" + LineSettingsText(*plan.com) + ") failed",
                advice);
}

// Sends the probe (ENQ with WriteCommBlock, or the message with VBWriteCommBlock, which
// adds the LRC) and collects what the terminal answers: the first bytes for ENQ, up to an
// ETX for a message; at most the time limit.
CheckResult CheckTerminal(const DoctorPlan& plan) {
  const char* name = "terminal";
  const int port = plan.com->port;
  const std::string what = plan.probe ? "the probe message" : "ENQ";
  const Clock::time_point start = Clock::now();
  const int written = plan.probe ? VBWriteCommBlock(nullptr, plan.probe->data(),
                                                    static_cast<int>(plan.probe->size()), port)
                                 : WriteCommBlock(nullptr, &kEnq, 1, port);
  if (written != 1) {
    return Failed(name, "writing " + what + " to " + PortName(port) + " failed",
                  "check the cable and the line settings");
  }
  std::string answer;
  char area[1024];
  while (MillisecondsSince(start) < plan.timeoutMs) {
    const int count = ReadCommBlock(nullptr, area, static_cast<int>(sizeof area), port);
    if (count > 0) answer.append(area, static_cast<std::size_t>(count));
    const bool done =
        !answer.empty() && (!plan.probe || answer.find(kEtx) != std::string::npos);
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSerialPollMs));
  }
  const std::string took = Milliseconds(MillisecondsSince(start));
  if (answer.empty()) {
    return Failed(name, "no answer to " + what + " within " + took,
                  "check the cable, the line settings and that the terminal is on" +
                      std::string(plan.probe ? ""
                                             : "; a terminal that answers only whole "
                                               "messages needs --probe MESSAGE"));
  }
  return Ok(name,
            "the terminal answered " + what + " within " + took + ": " +
                ReadableText(MaskMessage(answer, MessageKind::kText), KoreanCode::kJohab));
}

CheckResult CheckTrace() {
  const char* name = "trace";
  const std::optional<std::string> path = TraceSetting();
  if (!path) {
    return Skipped(name, "ZEPRA_TRACE is not set here: the library keeps no trace",
                   "set ZEPRA_TRACE to a file in the POS's environment to have one");
  }
  const std::string problem = AppendProblem(*path);
  if (problem.empty()) {
    return Ok(name, "ZEPRA_TRACE=" + *path + ": the library can append to that file");
  }
  return Failed(name, "ZEPRA_TRACE=" + *path + " cannot be appended to: " + problem,
                "create its folder, or point ZEPRA_TRACE at a file the POS may write: every "
                "line is lost meanwhile");
}

}  // namespace

const char* StatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::kOk:
      return "ok";
    case CheckStatus::kFailed:
      return "failed";
    case CheckStatus::kSkipped:
      break;
  }
  return "skipped";
}

std::vector<CheckResult> RunDoctor(const DoctorPlan& plan) {
  std::vector<CheckResult> results;
  results.push_back(CheckLibrary());
  results.push_back(CheckPing(plan));
  results.push_back(CheckPort(plan, "approval-port", "--approval-port", plan.approvalPort));
  results.push_back(CheckPort(plan, "framed-port", "--framed-port", plan.framedPort));
  results.push_back(
      CheckPort(plan, "settlement-port", "--settlement-port", plan.settlementPort));
  results.push_back(CheckApprovalRequest(plan));
  results.push_back(CheckFramedRequest(plan));
  if (!plan.com) {
    const char* advice = "give the terminal's COM port (1 to 10) with --com to check it";
    results.push_back(Skipped("serial-port", "no --com given", advice));
    results.push_back(Skipped("terminal", "no --com given", advice));
  } else {
    const OpenPort port(*plan.com);
    results.push_back(CheckSerialPort(plan, port.open()));
    results.push_back(port.open() ? CheckTerminal(plan)
                                  : Skipped("terminal", "the COM port did not open",
                                            "mend the serial-port check first"));
  }
  results.push_back(CheckTrace());
  return results;
}

}  // namespace zepra::tools::cli
