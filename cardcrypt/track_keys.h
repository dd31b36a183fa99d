// The card-track keys: 100 DES key texts and the 36-symbol alphabet of the shift.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace zepra::cardcrypt {

inline constexpr int kTrackKeyCount = 100;
inline constexpr int kAlphabetSize = 36;

// Provisioned at build time from the key file that ZEPRA_TRACK_KEYS names (the source is
// generated into the build tree): entry i is key index i, 16 upper-case hex digits.
extern const std::array<std::string_view, kTrackKeyCount> TrackKeyTable;

// The ten digits and 26 capital letters, each once, in the deployment's order.
extern const std::string_view ScrambleAlphabet;

// A key table and alphabet as the scrambler reads them; tests pass sets of their own.
struct TrackKeys {
  std::span<const std::string_view, kTrackKeyCount> table;
  std::string_view alphabet;
};

inline TrackKeys ProvisionedTrackKeys() { return {TrackKeyTable, ScrambleAlphabet}; }

}  // namespace zepra::cardcrypt
