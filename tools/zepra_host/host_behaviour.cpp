// Settings of the host simulator's behaviour, as options or scenario lines.
#include "tools/zepra_host/host_behaviour.h"

#include <charconv>

namespace zepra::tools::host {
namespace {

constexpr int kLongestDelayMs = 120000;

bool ParseCount(std::string_view value, int& out, int limit) {
  int parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size() || parsed < 0 ||
      parsed > limit) {
    return false;
  }
  out = parsed;
  return true;
}

// "CODE@N": four characters, then the point (1 or more).
bool ParseResultAt(std::string_view value, std::optional<ResultAt>& out) {
  const std::size_t at = value.find('@');
  const std::string_view code = value.substr(0, at);
  int point = 1;
  if (code.size() != 4) return false;
  if (at != std::string_view::npos &&
      (!ParseCount(value.substr(at + 1), point, 1000000) || point == 0)) {
    return false;
  }
  out = ResultAt{std::string(code), point};
  return true;
}

}  // namespace

bool SettingTakesValue(std::string_view name) {
  return !(name == "approve" || name == "decline" || name == "no-eot" || name == "no-enq");
}

bool ApplySetting(Behaviour& behaviour, std::string_view name, std::string_view value,
                  std::string& error) {
  bool good = true;
  const char* expected = "";
  if (name == "approve") {
    behaviour.verdict = Verdict::kApprove;
  } else if (name == "decline") {
    behaviour.verdict = Verdict::kDecline;
  } else if (name == "no-eot") {
    behaviour.noEot = true;
  } else if (name == "no-enq") {
    behaviour.noEnq = true;
  } else if (name == "reply") {
    expected = "a text with escapes, such as <STX>TEXT<ETX>";
    behaviour.fixedReply = UnescapeText(value);
    good = behaviour.fixedReply.has_value() && !behaviour.fixedReply->empty();
  } else if (name == "delay") {
    expected = "milliseconds 0 to 120000";
    good = ParseCount(value, behaviour.delayMs, kLongestDelayMs);
  } else if (name == "drop-at") {
    expected = "a message number 0 to 1000000";
    good = ParseCount(value, behaviour.dropAt, 1000000);
  } else if (name == "nak") {
    expected = "a count 0 to 1000";
    good = ParseCount(value, behaviour.naks, 1000);
  } else if (name == "bad-check") {
    expected = "a count 0 to 1000";
    good = ParseCount(value, behaviour.badChecks, 1000);
  } else if (name == "ft09") {
    expected = "CODE@N: four characters, then a message number from 1 (0001@2)";
    good = ParseResultAt(value, behaviour.ft09);
  } else if (name == "fr09") {
    expected = "CODE@N: four characters, then a message number from 1 (0002@1)";
    good = ParseResultAt(value, behaviour.fr09);
  } else {
    error = "unknown setting \"" + std::string(name) + "\"";
    return false;
  }
  if (!good) {
    error = "bad value \"" + std::string(value) + "\" for " + std::string(name) +
            ": expected " + expected;
  }
  return good;
}

std::string_view SettingsHelp() {
  return "  approve | decline    reply to approval and framed requests (default approve)\n"
         "  reply TEXT           send TEXT as the reply instead (\\x03, <ETX> escapes)\n"
         "  delay MS             pause MS milliseconds before every host message\n"
         "  drop-at N            close the connection in place of the host's N-th message\n"
         "  no-eot               approval: never send the EOT after the library's ACK\n"
         "  no-enq               framed: send no ENQ; stay silent until the library gives up\n"
         "  nak N                framed: answer the first N frames with NAK\n"
         "  bad-check N          framed: the first N reply frames carry a wrong CRC-16\n"
         "  ft09 CODE@N          file send: answer the library's N-th message (1 = FT01)\n"
         "                       with FT09 and result code CODE (e.g. 0001@2)\n"
         "  fr09 CODE@N          file receive: send FR09 with CODE as the host's N-th\n"
         "                       message (1 = the first answer to FR01)\n";
}

}  // namespace zepra::tools::host
