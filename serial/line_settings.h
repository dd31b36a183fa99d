// The line settings a caller chooses at an open, and the fixed ones every open applies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/serial_api.h"

namespace zepra::serial {

struct LineSettings {
  std::uint32_t baudRate;
  std::uint8_t byteSize;
  std::uint8_t parity;    // DCB Parity value
  std::uint8_t stopBits;  // DCB StopBits value
};

// The caller's choice in DCB values: one of the 13 baud rates; the byte size's low byte,
// passed on unchecked; the parity from the first character of parityText (N, O, E, M, S
// in either case); the stop bits from stopBitsText ("1.5", else a first character 2 or
// 1). A rate outside the list, another parity character or a stop-bit text beginning
// with neither 1 nor 2 selects no setting: nullopt, and the open is refused rather than
// leaving the device at a setting the caller did not ask for.
[[nodiscard]] std::optional<LineSettings> ChooseLineSettings(int baudRate, int byteSize,
                                                             const char* parityText,
                                                             const char* stopBitsText);

// How many bytes of the parity and stop-bit texts choosing the settings reads, not counting
// a zero byte that ends a text: the first byte of the parity, and of the stop bits as many
// as match "1.5" and the first that does not. What the trace may show of them.
[[nodiscard]] std::size_t ParityBytesRead(const char* parityText);
[[nodiscard]] std::size_t StopBitsBytesRead(const char* stopBitsText);

// Sets the chosen and the fixed fields of a control block read from the device; the
// others keep what the device reported.
void ApplyLineSettings(const LineSettings& settings, platform::SerialState& state);

}  // namespace zepra::serial
