// The version line, from the build's compile definitions.
#include "tools/common/version.h"

namespace zepra::tools {

std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " ";
  text += ProjectVersion();
  if (HasDevelopmentTrackKeys()) text += " (development track keys)";
  return text;
}

std::string_view ProjectVersion() { return ZEPRA_VERSION; }

bool HasDevelopmentTrackKeys() { return ZEPRA_DEVELOPMENT_TRACK_KEYS != 0; }

}  // namespace zepra::tools
