// What the host simulator does on one connection: its reply and the faults it plays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/common/bytes.h"

namespace zepra::tools::host {

enum class Verdict { kApprove, kDecline };

// A result code that the host sends at a chosen point of a settlement conversation.
struct ResultAt {
  std::string code;  // four characters, such as "0002"
  int at = 0;        // 1 = the first point that counts (see Behaviour)
};

struct Behaviour {
  Verdict verdict = Verdict::kApprove;
  std::optional<Bytes> fixedReply;  // sent in place of the reply derived from the request
  int delayMs = 0;                  // pause before every message the host sends
  int dropAt = 0;      // close the connection in place of the host's n-th message (0: never)
  bool noEot = false;  // approval: no EOT after the library's ACK
  bool noEnq = false;  // framed: no ENQ at the start; the host stays silent
  int naks = 0;        // framed: NAK the first n frames of the library
  int badChecks = 0;   // framed: the first n reply frames carry a wrong check
  std::optional<ResultAt> ft09;  // file send: "FT09" in answer to the library's n-th message
  std::optional<ResultAt> fr09;  // file receive: "FR09" in place of the host's n-th message
};

// Applies one setting by name ("decline", "delay", "nak", "ft09"...) with its value (empty
// for flags). False with `error` set when the name or the value is not understood.
bool ApplySetting(Behaviour& behaviour, std::string_view name, std::string_view value,
                  std::string& error);

// Whether the setting `name` takes a value.
bool SettingTakesValue(std::string_view name);

// One line per setting, for --help.
std::string_view SettingsHelp();

}  // namespace zepra::tools::host
