// Line settings of a serial device as Linux termios2.
#include "platform/posix/serial_termios_posix.h"

#include <algorithm>
#include <iterator>

namespace zepra::platform::posix {
namespace {

// Pairs a rate with its bits in the CBAUD field. EncodeSpeed searches by rate and
// DecodeLineSettings by constant, so one table serves both directions.
struct BaudConstant {
  std::uint32_t rate;
  unsigned int constant;
};

// The rates termios names; every other rate goes through BOTHER.
constexpr BaudConstant kBaudConstants[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

struct ByteSizeFlag {
  std::uint8_t bits;
  unsigned int flag;
};

// CSIZE is a field of several bits, not one flag per size, and CS5 is zero. DecodeLineSettings
// therefore compares the whole masked field instead of testing single bits.
constexpr ByteSizeFlag kByteSizeFlags[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

struct ParityFlags {
  std::uint8_t parity;
  unsigned int flags;
};

// Each entry holds the complete pattern under kParityMask, so decoding can match by equality:
// PARENB alone is even, and with PARODD it is odd.
constexpr ParityFlags kParityFlags[] = {
    {kNoParity, 0},
    {kOddParity, PARENB | PARODD},
    {kEvenParity, PARENB},
    {kMarkParity, PARENB | CMSPAR | PARODD},
    {kSpaceParity, PARENB | CMSPAR},
};

constexpr unsigned int kParityMask = PARENB | PARODD | CMSPAR;

// A Windows serial port is always binary: no line editing, echo or translation, and a
// read returns what has come.
void ClearToRawMode(termios2& termios) {
  // The encoders only OR bits in, so each field they fill must be empty first. An old CS7 left
  // under a new CS6 would read as CS8.
  termios.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | kParityMask | CSTOPB | CRTSCTS);
  termios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
  termios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CREAD turns the receiver on; CLOCAL ignores the carrier line, so a cable without it still
  // works.
  termios.c_cflag |= CREAD | CLOCAL;
  // With both at zero a read never waits for bytes. It may give 0 when nothing is queued, which
  // Start makes pending just as it does EAGAIN.
  termios.c_cc[VMIN] = 0;
  termios.c_cc[VTIME] = 0;
}

[[nodiscard]] bool EncodeSpeed(std::uint32_t baudRate, termios2& termios) {
  // termios takes a speed of zero as a request to hang up, not as a rate.
  if (baudRate == 0) return false;
  const auto named = std::ranges::find(kBaudConstants, baudRate, &BaudConstant::rate);
  // 9600 is found and gives B9600; 250000 is not, so BOTHER makes the kernel take the rate from
  // the speed fields below.
  termios.c_cflag |= named != std::end(kBaudConstants) ? named->constant : BOTHER;
  termios.c_ispeed = baudRate;
  termios.c_ospeed = baudRate;
  return true;
}

// Byte size, parity and stop bits.
[[nodiscard]] bool EncodeCharacterFrame(const SerialState& state, termios2& termios) {
  const auto size = std::ranges::find(kByteSizeFlags, state.byteSize, &ByteSizeFlag::bits);
  if (size == std::end(kByteSizeFlags)) return false;
  termios.c_cflag |= size->flag;
  const auto parity = std::ranges::find(kParityFlags, state.parity, &ParityFlags::parity);
  if (parity == std::end(kParityFlags)) return false;
  termios.c_cflag |= parity->flags;
  switch (state.stopBits) {
    case kOneStopBit:
      return true;
    case kOneAndHalfStopBits:
    case kTwoStopBits:
      termios.c_cflag |= CSTOPB;
      return true;
    default:
      return false;
  }
}

// Parity checking, XON/XOFF and the hardware handshakes that Linux has.
[[nodiscard]] bool EncodeFlowControl(const SerialState& state, termios2& termios) {
  // IGNPAR and PARMRK stay cleared, so a byte that fails the check arrives as a zero byte.
  if (state.parityCheck) termios.c_iflag |= INPCK;
  // IXON lets a received XOFF pause our output; IXOFF sends XOFF to the other side as our input
  // queue fills.
  if (state.outX) termios.c_iflag |= IXON;
  if (state.inX) termios.c_iflag |= IXOFF;
  termios.c_cc[VSTART] = static_cast<cc_t>(state.xonChar);
  termios.c_cc[VSTOP] = static_cast<cc_t>(state.xoffChar);
  // Linux ties CTS output flow and RTS input flow together in CRTSCTS.
  if (state.outxDsrFlow || state.dtrControl == kDtrControlHandshake ||
      state.dtrControl > kDtrControlHandshake || state.rtsControl == kRtsControlToggle ||
      state.rtsControl > kRtsControlToggle) {
    return false;
  }
  // Either request turns on both directions, so CTS output flow set alone reads back with RTS
  // handshake as well.
  if (state.outxCtsFlow || state.rtsControl == kRtsControlHandshake) {
    termios.c_cflag |= CRTSCTS;
  }
  return true;
}

}  // namespace

// Clearing must come first, and the chain stops at the first setting refused. Only the structure
// changes here; the caller has to apply it to the device.
bool EncodeLineSettings(const SerialState& state, termios2& termios) {
  ClearToRawMode(termios);
  return EncodeSpeed(state.baudRate, termios) && EncodeCharacterFrame(state, termios) &&
         EncodeFlowControl(state, termios);
}

void DecodeLineSettings(const termios2& termios, SerialState& state) {
  const unsigned int speed = termios.c_cflag & CBAUD;
  // Stands for BOTHER and for constants outside the table: 250000 set through BOTHER matches no
  // entry below and stays 250000.
  state.baudRate = termios.c_ospeed;
  for (const auto& entry : kBaudConstants) {
    if (entry.constant == speed) state.baudRate = entry.rate;
  }
  for (const auto& entry : kByteSizeFlags) {
    if (entry.flag == (termios.c_cflag & CSIZE)) state.byteSize = entry.bits;
  }
  // Without PARENB the CMSPAR and PARODD bits select nothing.
  const unsigned int parityBits =
      (termios.c_cflag & PARENB) != 0 ? termios.c_cflag & kParityMask : 0;
  for (const auto& entry : kParityFlags) {
    if (entry.flags == parityBits) state.parity = entry.parity;
  }
  // CSTOPB reads back as two stop bits; 1.5 cannot be told from it.
  state.stopBits = (termios.c_cflag & CSTOPB) != 0 ? kTwoStopBits : kOneStopBit;
  state.binary = (termios.c_lflag & ICANON) == 0;
  state.parityCheck = (termios.c_iflag & INPCK) != 0;
  state.outX = (termios.c_iflag & IXON) != 0;
  state.inX = (termios.c_iflag & IXOFF) != 0;
  state.xonChar = static_cast<char>(termios.c_cc[VSTART]);
  state.xoffChar = static_cast<char>(termios.c_cc[VSTOP]);
  state.outxCtsFlow = (termios.c_cflag & CRTSCTS) != 0;
  // Without CRTSCTS these flags say nothing about how RTS is held, so the caller's earlier value
  // stays.
  if (state.outxCtsFlow) state.rtsControl = kRtsControlHandshake;
}

}  // namespace zepra::platform::posix
