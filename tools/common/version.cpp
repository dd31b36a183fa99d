// The version line, from the build's compile definitions.
#include "tools/common/version.h"

namespace zepra::tools {

std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " " ZEPRA_VERSION;
#if ZEPRA_DEVELOPMENT_TRACK_KEYS
  text += " (development track keys)";
#endif
  return text;
}

}  // namespace zepra::tools
