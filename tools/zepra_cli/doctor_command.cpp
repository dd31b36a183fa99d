// zepra doctor: one command that checks a POS end to end, one line per check.
#include <cstdio>

#include "tools/common/tcp.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/doctor_checks.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kDoctorOptions[] = {Valued("host"),
                                         Valued("approval-port"),
                                         Valued("framed-port"),
                                         Valued("settlement-port"),
                                         Valued("approval-request"),
                                         Valued("framed-request"),
                                         Valued("com"),
                                         Valued("baud"),
                                         Valued("bits"),
                                         Valued("parity"),
                                         Valued("stop"),
                                         Valued("probe"),
                                         Valued("timeout"),
                                         Flag("no-ping")};

// Turns the command line into a DoctorPlan, hands it to RunDoctor and prints the results. ReadPlan
// checks the options before anything is contacted and stops at the first bad one, its reason left
// in `error`, which RunDoctorCommand passes to UsageError. With a good plan RunDoctor returns all
// its results at once, and one loop writes each as a text line and gathers it as JSON. A single
// failed check decides the closing line and the exit status.
constexpr const char* kPortForm = "a port number 1 to 65535";

// A request typed as for zepra approve, in code page 949; false with `error` set.
bool ReadRequest(const Arguments& arguments, const char* name, std::optional<std::string>& out,
                 std::string& error) {
  // An option that was not given is a success that leaves `out` at nullopt, which is how the plan
  // says that this request was not asked for.
  const std::optional<std::string> typed = arguments.Value(name);
  if (!typed) return true;
  std::string bytes;
  if (!TypedTextToCp949(*typed, bytes, error)) return false;
  // The search covers the whole std::string, so a zero byte in the middle is found as well as one
  // at the end. `out` is set only after this test, so a refused request never reaches the plan.
  if (bytes.empty() || bytes.find('\0') != std::string::npos) {
    error = std::string("--") + name + " needs a request without zero bytes";
    return false;
  }
  out = bytes;
  return true;
}

// The plan of the command line; nullopt with `error` set when it is not understood.
std::optional<DoctorPlan> ReadPlan(const Arguments& arguments, std::string& error) {
  // Starts from the defaults of DoctorPlan; the steps below replace only what the user gave, and
  // each failing step returns before the next one can overwrite `error`.
  DoctorPlan plan;
  plan.host = arguments.Value("host").value_or(kLoopbackAddress);
  if (!IsDottedIpv4(plan.host)) {
    error =
        "give --host as a dotted IPv4 address such as 10.0.0.5 (the library looks up no "
        "names)";
    return std::nullopt;
  }
  // Each name is paired with the address of its field in `plan`, so one loop body fills all three
  // ports. A further port option needs a row here, in kDoctorOptions and in the usage text.
  for (auto [name, port] : {std::pair{"approval-port", &plan.approvalPort},
                            std::pair{"framed-port", &plan.framedPort},
                            std::pair{"settlement-port", &plan.settlementPort}}) {
    if (!arguments.Has(name)) continue;
    // There is no fallback value here, so nullopt ends the command. That is why the Has test comes
    // first: a port not given has to stay nullopt in the plan instead of counting as a mistake.
    const auto value = NumberOption(arguments, name, 1, 65535, std::nullopt, error, kPortForm);
    if (!value) return std::nullopt;
    *port = static_cast<int>(*value);
  }
  // The fallback is the value already in the plan, so the default of 3000 is written in DoctorPlan
  // and not repeated in this call.
  const auto timeout = NumberOption(arguments, "timeout", 1, 60000, plan.timeoutMs, error,
                                    "milliseconds 1 to 60000");
  if (!timeout) return std::nullopt;
  plan.timeoutMs = static_cast<int>(*timeout);
  plan.ping = !arguments.Has("no-ping");
  // The || stops at the first request that is refused, so `error` speaks of that one.
  if (!ReadRequest(arguments, "approval-request", plan.approvalRequest, error) ||
      !ReadRequest(arguments, "framed-request", plan.framedRequest, error)) {
    return std::nullopt;
  }
  if (arguments.Has("com")) {
    const auto com =
        NumberOption(arguments, "com", 1, 10, std::nullopt, error, "a port number 1 to 10");
    if (!com) return std::nullopt;
    // The line settings are read only once the port number is known to be 1 to 10, and they carry
    // that number with them into `plan.com`.
    plan.com = ReadLineSettings(arguments, static_cast<int>(*com), error);
    if (!plan.com) return std::nullopt;
    std::string probe;
    // Without --probe the field stays nullopt, which DoctorPlan defines as sending ENQ.
    if (const auto typed = arguments.Value("probe")) {
      if (!TypedTextToCp949(*typed, probe, error)) return std::nullopt;
      plan.probe = probe;
    }
  }
  if (!arguments.positionals().empty()) {
    error = "doctor takes options only";
    return std::nullopt;
  }
  return plan;
}

// Runs the command and gives its exit status: that of ParseOrExplain or UsageError when no check
// is to run, else kNotSent or kComplete.
int RunDoctorCommand(const std::vector<std::string>& words) {
  Arguments arguments;
  // A value here means that the command has already been dealt with, so its status is returned as
  // it is; nullopt means that `arguments` is filled and the work can go on.
  if (auto done = ParseOrExplain(kDoctorCommand, words, kDoctorOptions, arguments)) {
    return *done;
  }
  std::string error;
  const std::optional<DoctorPlan> plan = ReadPlan(arguments, error);
  if (!plan) return UsageError(kDoctorCommand, error);
  // The second member is the one --show-card-data sets in zepra hangul. The doctor has no such
  // option, so it stays false.
  const OutputMode mode{arguments.Has("json"), false};

  bool failed = false;
  std::string checks;
  // RunDoctor returns a finished vector, so the first line appears only after the last check has
  // ended, and the waits of the checks add up before it.
  for (const CheckResult& check : RunDoctor(*plan)) {
    failed = failed || check.status == CheckStatus::kFailed;
    std::string line = StatusName(check.status);
    // Pads to nine characters: "ok" gets seven blanks and "skipped" two, so the names start in the
    // same column. A status word of more than nine letters would be cut here.
    line.resize(9, ' ');  // the words in a column
    line += check.name + ": " + check.found;
    if (!check.advice.empty()) line += " -> " + check.advice;
    PrintLine(mode, line);
    JsonObject json;
    json.Add("check", check.name).Add("status", StatusName(check.status));
    json.Add("found", check.found);
    if (!check.advice.empty()) json.Add("advice", check.advice);
    // The comma goes before every object but the first, so joining needs no trimming, and the
    // brackets added below make a valid array even of no checks.
    if (!checks.empty()) checks += ',';
    checks += json.Text();
  }
  // Skipped checks are those not asked for, or that cannot run after a failed one: they
  // leave the status as the checks that ran make it.
  const int status = failed ? kNotSent : kComplete;
  PrintLine(mode, failed ? "zepra doctor: a check failed" : "zepra doctor: every check passed");
  JsonObject json;
  json.Add("command", "doctor").AddJson("checks", "[" + checks + "]");
  json.Add("exit_status", status);
  PrintJson(mode, json);
  return status;
}

}  // namespace

const Command kDoctorCommand = {
    "doctor", "checks a POS end to end: library, host, COM port, trace",
    "usage: zepra doctor [--host A] [--approval-port P] [--framed-port P]\n"
    "                    [--settlement-port P] [--approval-request TEXT]\n"
    "                    [--framed-request TEXT] [--com N [--baud B] [--bits 8]\n"
    "                    [--parity N] [--stop 1] [--probe MESSAGE]] [--timeout MS]\n"
    "                    [--no-ping] [--json]\n"
    "  Checks, one line each (ok, failed, or skipped with the reason and what to do):\n"
    "    library          the ZEPRA library found, its version, bitness and track keys\n"
    "    ping             the host at the IPv4 address A (default 127.0.0.1) answers an\n"
    "                     echo through PingHost, with the time it took\n"
    "    approval-port, framed-port, settlement-port\n"
    "                     each port given accepts a TCP connection, with the time\n"
    "    approval-request, framed-request\n"
    "                     TEXT (escapes as for approve) goes through DataProcess or\n"
    "                     wDataProcess and completes: a real request to the host\n"
    "    serial-port      COM port N opens with the line settings (default 9600 8 N 1)\n"
    "    terminal         the terminal answers ENQ, or MESSAGE (sent with its LRC)\n"
    "    trace            ZEPRA_TRACE, as this process has it, names a file the library\n"
    "                     can append to\n"
    "  Each wait lasts at most MS milliseconds (default 3000). Exit status 0 when no\n"
    "  check failed (a skipped check was not asked for, or could not run), 1 otherwise.\n"
    "  Run it in the POS's environment (its ZEPRA_TRACE, its ZEPRA_COM<N> on Linux).\n",
    RunDoctorCommand};

}  // namespace zepra::tools::cli
