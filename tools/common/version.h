// The version line of every tool: the project's version, and a warning when the library of
// this build scrambles track text under the development keys.
#pragma once

#include <string>
#include <string_view>

namespace zepra::tools {

// "zepra-host 1.0.0", with " (development track keys)" for a build from the development
// key file.
std::string VersionText(std::string_view program);

// The project's version of this build ("1.1.0").
std::string_view ProjectVersion();

// Whether the library of this build scrambles track text under the development keys.
bool HasDevelopmentTrackKeys();

}  // namespace zepra::tools
