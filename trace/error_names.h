// Names of the platform codes that the trace shows, so that a reader need not look them up.
#pragma once

#include <cstdint>
#include <string_view>

namespace zepra::trace {

// The Windows name of a platform code ("WSAECONNREFUSED"), or empty for a code not listed.
std::string_view ErrorName(std::uint32_t code);

}  // namespace zepra::trace
