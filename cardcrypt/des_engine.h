// The single-block DES engine: keys and blocks come and go as 16 hex digits.
#pragma once

#include <array>
#include <cstdint>

namespace zepra::cardcrypt {

enum class DesMode : std::int16_t { SetKey = 1, Encipher = 2, Decipher = 3, ClearKey = 4 };

enum class DesStatus : std::int16_t {
  Done = 0,
  NotHexText = 2,   // a character of the text is not "0" to "9" or "A" to "F"
  UnknownMode = 3,  // the mode is none of 1 to 4
};

inline constexpr int kDesTextLength = 16;  // hex digits of a key or a block
inline constexpr int kDesIterations = 16;
inline constexpr int kSubkeyLength = 48;  // bits
using KeyScheduleText = std::array<char, kDesIterations * kSubkeyLength>;

// One engine owns one key schedule; callers that share an engine serialize their
// SetKey and the block operation that relies on it.
class DesEngine {
 public:
  DesEngine() = default;  // the schedule starts cleared: no key
  ~DesEngine();           // wipes the schedule, so no key outlives its engine
  DesEngine(const DesEngine&) = delete;
  DesEngine& operator=(const DesEngine&) = delete;

  // SetKey: text is the key; computes the 16 subkeys; output is not touched.
  // Encipher / Decipher: text is one block; output receives 16 upper-case hex digits,
  // computed under the schedule of the last valid SetKey.
  // ClearKey: clears the schedule; neither text is touched. A cleared schedule acts as
  // subkeys of spaces would in a bit-character engine: every key bit differs from its
  // data bit, so every S-box reads its input 63, and the result is of no use.
  // Returns NotHexText when text is not 16 digits of "0" to "9", "A" to "F": the schedule
  // and output are then left as they were. UnknownMode changes nothing. No terminator is
  // read or written.
  DesStatus DesBlock(const char* text, char* output, DesMode mode);

  // The schedule as bit characters, subkey by subkey in the order PC-2 gives their bits;
  // all spaces while cleared.
  KeyScheduleText KeySchedule() const;

 private:
  void SetKey(std::uint64_t permutedKey);
  void CryptBlock(std::uint64_t permutedBlock, char* output, bool decipher) const;
  void ClearKey();

  // Subkey i is words 2i (the key bits of S1, S3, S5, S7) and 2i + 1 (S2, S4, S6, S8),
  // six bits per box at bits 26, 18, 10 and 2, laid out as the round reads them.
  std::array<std::uint32_t, 2 * kDesIterations> subkeys_{};
  // All ones while no key is set: OR-ed into every S-box input.
  std::uint32_t noKeyMask_ = 0xFFFFFFFF;
};

}  // namespace zepra::cardcrypt
