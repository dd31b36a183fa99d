// The tools' input files as the parsers read them, whatever bytes they hold: a transcript
// to replay (text or JSON lines), zepra-host's and zepra-terminal's scenarios and a script
// of replies. Besides never throwing or reading out of bounds: every message read back fits
// the replay's limits, its check bytes fit it, and its shown check stands at its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_check.h"
#include "tools/zepra_host/host_options.h"
#include "tools/zepra_host/replay.h"
#include "tools/zepra_terminal/terminal_options.h"

namespace {

using namespace zepra::tools;

void CheckRecording(std::string_view text) {
  std::string error;
  const auto sessions = host::ParseRecording(text, "fuzz", error);
  FUZZ_REQUIRE(sessions.has_value() == error.empty());
  if (!sessions) return;
  for (const host::RecordedSession& session : *sessions) {
    FUZZ_REQUIRE(!session.messages.empty());
    for (const host::RecordedMessage& message : session.messages) {
      FUZZ_REQUIRE(message.bytes.size() <= host::kLongestRecordedMessage);
      FUZZ_REQUIRE(message.checkBytes <= 2);
      FUZZ_REQUIRE(message.withheldCheck == 0 || message.withheldCheck == message.checkBytes);
      FUZZ_REQUIRE(message.checkBytes - message.withheldCheck <= message.bytes.size());
    }
  }
}

void CheckScenarios(std::string_view text) {
  host::HostOptions options;
  std::string error;
  if (host::ParseScenario(text, "fuzz", options, error)) {
    for (const host::ScenarioSection& section : options.sections) {
      static_cast<void>(host::BehaviourFor(options, section.protocol, section.connection));
    }
  } else {
    FUZZ_REQUIRE(!error.empty());
  }
  terminal::TerminalScript script;
  error.clear();
  FUZZ_REQUIRE(terminal::ParseTerminalScenario(text, "fuzz", script, error) || !error.empty());
  std::vector<std::string> replies;
  terminal::ParseReplies(text, replies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRecording(text);
  CheckScenarios(text);
  return 0;
}
