// Settings of the host simulator's behaviour, as options or scenario lines.
#include "tools/zepra_host/host_behaviour.h"

#include "tools/common/command_line.h"

namespace zepra::tools::host {
namespace {

// Changes a Behaviour one named setting at a time, from text. ApplySetting and SettingTakesValue
// both work from the kSettings table, so a row there gives a setting its name, the form of its
// value and its effect. Nothing is remembered between calls: when two settings write the same
// field, such as approve and decline, the later call wins.
constexpr long kLongestDelayMs = 120000;

// "CODE@N": four characters, then the point (1 or more).
bool ParseResultAt(std::string_view value, std::optional<ResultAt>& out) {
  // "0001@2" gives code 0001 at point 2. Without an "@" the whole value is the code and the point
  // is 1, so "0001" means the same as "0001@1".
  const std::size_t at = value.find('@');
  const std::string_view code = value.substr(0, at);
  if (code.size() != 4) return false;
  const auto point = at == std::string_view::npos
                         ? std::optional<long>(1)
                         : WholeNumber(value.substr(at + 1), 1, 1000000);
  if (!point) return false;
  // Written only after both parts have passed, so a refused value leaves the earlier result in
  // place.
  out = ResultAt{std::string(code), static_cast<int>(*point)};
  return true;
}

// Every setting, with the form its value takes.
const Setting<Behaviour> kSettings[] = {
    {Flag("approve"), &Assign<&Behaviour::verdict, Verdict::kApprove>},
    {Flag("decline"), &Assign<&Behaviour::verdict, Verdict::kDecline>},
    {Flag("no-eot"), &Assign<&Behaviour::noEot, true>},
    {Flag("no-enq"), &Assign<&Behaviour::noEnq, true>},
    {Valued("reply", "a text with escapes, such as <STX>TEXT<ETX>"),
     [](Behaviour& b, std::string_view value) {
       // Assigned before it is checked: a refused text has already replaced the earlier reply, so
       // after a false the Behaviour should be given up. An empty text is refused because it would
       // leave nothing to send.
       b.fixedReply = UnescapeText(value);
       return b.fixedReply.has_value() && !b.fixedReply->empty();
     }},
    {Valued("delay", "milliseconds 0 to 120000"),
     &SetCount<&Behaviour::delayMs, kLongestDelayMs>},
    {Valued("drop-at", "a message number 0 to 1000000"),
     &SetCount<&Behaviour::dropAt, 1000000>},
    {Valued("nak", "a count 0 to 1000"), &SetCount<&Behaviour::naks, 1000>},
    {Valued("bad-check", "a count 0 to 1000"), &SetCount<&Behaviour::badChecks, 1000>},
    {Valued("ft09", "CODE@N: four characters, then a message number from 1 (0001@2)"),
     [](Behaviour& b, std::string_view value) { return ParseResultAt(value, b.ft09); }},
    {Valued("fr09", "CODE@N: four characters, then a message number from 1 (0002@1)"),
     [](Behaviour& b, std::string_view value) { return ParseResultAt(value, b.fr09); }},
};

}  // namespace

bool SettingTakesValue(std::string_view name) {
  return TableSettingTakesValue<Behaviour>(kSettings, name);
}

// The flags no-eot and no-enq can only switch a fault on; no setting switches it off again for a
// later scenario section.
bool ApplySetting(Behaviour& behaviour, std::string_view name, std::string_view value,
                  std::string& error) {
  return ApplyTableSetting<Behaviour>(kSettings, behaviour, name, value, error);
}

// This text is kept by hand beside kSettings, so a new or changed row needs its line here too.
// HostUsage appends it to the program's own options.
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
