// cryptCard: shape-keeping scrambling of a 40-character magnetic track text.
#pragma once

#include "cardcrypt/track_keys.h"

namespace zepra::cardcrypt {

inline constexpr int kScramble = 1;
inline constexpr int kUnscramble = 2;

inline constexpr int kCryptDone = 0;
inline constexpr int kCryptBadMode = -1;       // mode is neither 1 nor 2; target untouched
inline constexpr int kCryptBadIndex = -2;      // index is outside 0 to 99; target untouched
inline constexpr int kCryptNoSeparator = -3;   // no "=" among the first 25; target all zero
inline constexpr int kCryptBadCharacter = -4;  // see CryptCard; target all zero
// Source or target null, checked by the export before anything else; nothing is touched.
inline constexpr int kCryptNullPointer = -5;

inline constexpr int kTrackLength = 40;

// Scrambles (kScramble) or unscrambles (kUnscramble) the 40 characters at source into the
// 40 bytes at target under key `index` of keys. Results as above. kCryptBadCharacter when
// scrambling a text whose first 16 account characters are not all "0" to "9", "A" to "F",
// or whose date group (the 4 characters after "=") holds a character that is not a digit,
// a letter or a space; and when unscrambling a text that scrambling cannot have produced:
// "=" before position 16, a character of the block or date group that is not a digit or a
// letter, or a block that does not unshift to hex digits. A refused call never leaves a
// partly written target. Each call sets its own key schedule and clears it before it
// returns, so calls may run on several threads at once.
int CryptCard(int mode, int index, const char* source, char* target, const TrackKeys& keys);

// The same under the provisioned key table.
int CryptCard(int mode, int index, const char* source, char* target);

}  // namespace zepra::cardcrypt
