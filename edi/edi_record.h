// EdiRecord: one settlement record as a data block carries it (150 data bytes and LF).
#pragma once

#include <array>
#include <span>

namespace zepra::edi {

inline constexpr int kRecordDataLength = 150;
inline constexpr int kBlockRecordLength = 151;  // the data and LF, in a message
inline constexpr int kFileLineLength = 152;     // the data and CR LF, in a file

using EdiRecord = std::array<unsigned char, kBlockRecordLength>;

// The record of one file line, given as text (after CR LF became LF): the text up to its
// first NUL, of which the first 150 bytes are set right-aligned in 150 bytes (spaces on
// the left when it is shorter), then LF. This is "%150.150s%c" of the text and LF.
EdiRecord RecordFromLineText(std::span<const unsigned char> text);

// True when the 152 bytes at `line` are a line of a settlement file: 150 data bytes, none of
// them CR or LF, then CR LF. A NUL among the data is allowed (the record then ends there).
bool IsWellFormedFileLine(const unsigned char* line);

}  // namespace zepra::edi
