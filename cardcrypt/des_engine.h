// The single-block DES engine: keys and blocks as 16 hex digits, every bit a character.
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
inline constexpr int kSubkeyLength = 48;  // bit characters
using KeyScheduleText = std::array<char, kDesIterations * kSubkeyLength>;

// One engine owns one key schedule; callers that share an engine serialize their
// SetKey and the block operation that relies on it.
class DesEngine {
 public:
  DesEngine();   // the schedule starts as spaces: no key
  ~DesEngine();  // clears the schedule, so no key outlives its engine
  DesEngine(const DesEngine&) = delete;
  DesEngine& operator=(const DesEngine&) = delete;

  // SetKey: text is the key; computes the 16 subkeys; output is not touched.
  // Encipher / Decipher: text is one block; output receives 16 upper-case hex digits,
  // computed under the schedule of the last valid SetKey.
  // ClearKey: sets every character of the schedule to a space; neither text is touched.
  // Returns NotHexText when text is not 16 digits of "0" to "9", "A" to "F": the schedule
  // and output are then left as they were. UnknownMode changes nothing. No terminator is
  // read or written.
  DesStatus DesBlock(const char* text, char* output, DesMode mode);

  const KeyScheduleText& KeySchedule() const { return keySchedule_; }

 private:
  void SetKey(const char* key);
  void CryptBlock(const char* text, char* output, bool decipher) const;
  void ClearKey();

  KeyScheduleText keySchedule_;
};

}  // namespace zepra::cardcrypt
