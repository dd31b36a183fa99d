// Byte dumps in the layout of `hexdump -C`: offset, sixteen bytes in two groups of eight,
// the printable characters; a run of identical lines collapsed to "*"; the length last.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/bytes.h"

namespace zepra::tools {

// The dump of `bytes`, every line starting with `indent`:
//   "  00000000  02 31 32 30 30 54 45 52  4d 30 30 30 31 20 20 20  |.1200TERM0001   |"
//   "  *"
//   "  00000400"
std::string HexDump(std::string_view bytes, std::string_view indent = "  ");

// The bytes of a dump that HexDump wrote (lines without their indent); nullopt when the
// lines are not such a dump, or stand for more than `mostBytes` bytes (a "*" line repeats
// the line before it up to the next offset, which a damaged dump may put anywhere).
std::optional<Bytes> ParseHexDump(const std::vector<std::string>& lines, std::size_t mostBytes);

}  // namespace zepra::tools
