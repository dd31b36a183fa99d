// Line settings of an open: the caller's choice and the fixed fields.
#include "serial/line_settings.h"

#include <string_view>

namespace zepra::serial {
namespace {

// 57600 and 115200 are not among them.
constexpr std::uint32_t kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,  9600,
                                        14400, 19200, 38400, 56000, 128000, 256000};

// Software flow control: DC1 and DC3, with 100-byte limits.
constexpr char kXonChar = 0x11;
constexpr char kXoffChar = 0x13;
constexpr std::uint16_t kXonLimit = 100;
constexpr std::uint16_t kXoffLimit = 100;

// The parity letters, upper or lower case alike.
struct ParityLetter {
  char upper;
  char lower;
  std::uint8_t parity;
};
constexpr ParityLetter kParityLetters[] = {{'N', 'n', platform::kNoParity},
                                           {'O', 'o', platform::kOddParity},
                                           {'E', 'e', platform::kEvenParity},
                                           {'M', 'm', platform::kMarkParity},
                                           {'S', 's', platform::kSpaceParity}};

// Only the first character counts, so "Even" and "e" both give even parity. An empty text has its
// terminator there, which matches no letter, so it is refused just as null is.
std::optional<std::uint8_t> ChooseParity(const char* text) {
  if (text == nullptr) return std::nullopt;
  for (const ParityLetter& letter : kParityLetters) {
    if (text[0] == letter.upper || text[0] == letter.lower) return letter.parity;
  }
  return std::nullopt;
}

constexpr std::string_view kOneAndHalf = "1.5";

// How many bytes of the text match "1.5", reading them one by one and stopping at the first
// that does not (a zero byte included), as strncmp reads them.
std::size_t OneAndHalfMatched(const char* text) {
  std::size_t matched = 0;
  while (matched < kOneAndHalf.size() && text[matched] == kOneAndHalf[matched]) ++matched;
  return matched;
}

std::optional<std::uint8_t> ChooseStopBits(const char* text) {
  if (text == nullptr) return std::nullopt;
  if (OneAndHalfMatched(text) == kOneAndHalf.size()) return platform::kOneAndHalfStopBits;
  if (text[0] == '2') return platform::kTwoStopBits;
  if (text[0] == '1') return platform::kOneStopBit;
  return std::nullopt;
}

}  // namespace

std::optional<LineSettings> ChooseLineSettings(int baudRate, int byteSize,
                                               const char* parityText,
                                               const char* stopBitsText) {
  bool listed = false;
  for (const std::uint32_t rate : kBaudRates) {
    // The cast makes a negative rate a very large one (-1 becomes 4294967295), which matches no
    // entry in the list.
    listed = listed || static_cast<std::uint32_t>(baudRate) == rate;
  }
  const auto parity = ChooseParity(parityText);
  const auto stopBits = ChooseStopBits(stopBitsText);
  if (!listed || !parity || !stopBits) return std::nullopt;
  // Only the low byte of the size is kept, so 8 stays 8 and 264 becomes 8 as well.
  return LineSettings{static_cast<std::uint32_t>(baudRate),
                      static_cast<std::uint8_t>(byteSize & 0xFF), *parity, *stopBits};
}

std::size_t ParityBytesRead(const char* parityText) {
  return parityText != nullptr && parityText[0] != '\0' ? 1 : 0;
}

std::size_t StopBitsBytesRead(const char* stopBitsText) {
  if (stopBitsText == nullptr) return 0;
  const std::size_t matched = OneAndHalfMatched(stopBitsText);
  if (matched == kOneAndHalf.size()) return matched;
  return stopBitsText[matched] == '\0' ? matched : matched + 1;  // the byte that differed
}

void ApplyLineSettings(const LineSettings& settings, platform::SerialState& state) {
  state.baudRate = settings.baudRate;
  state.byteSize = settings.byteSize;
  state.parity = settings.parity;
  state.stopBits = settings.stopBits;
  state.binary = true;
  state.parityCheck = true;  // whatever parity was chosen
  // Sending does not wait for the CTS or DSR line; DTR and RTS are simply raised, and the flow is
  // controlled by characters in the data instead.
  state.outxCtsFlow = false;
  state.outxDsrFlow = false;
  state.dtrControl = platform::kDtrControlEnable;
  state.rtsControl = platform::kRtsControlEnable;
  state.outX = true;
  state.inX = true;
  state.xonChar = kXonChar;
  state.xoffChar = kXoffChar;
  // With the 4096-byte queue that OpenPort asks for, XOFF goes out when fewer than 100 bytes are
  // free, at about 3996 waiting, and XON once fewer than 100 are left.
  state.xonLimit = kXonLimit;
  state.xoffLimit = kXoffLimit;
}

}  // namespace zepra::serial
