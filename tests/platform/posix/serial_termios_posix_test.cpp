// The DCB fields as Linux termios2: what each setting becomes, and what Linux cannot do.
#include "platform/posix/serial_termios_posix.h"

#include <gtest/gtest.h>

namespace zepra::platform::posix {
namespace {

// DTR and RTS are both held on, with no handshake. Fields not set here keep the defaults of
// SerialState, so a test changes only what it is about.
SerialState Line(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                 std::uint8_t stopBits) {
  SerialState state;
  state.baudRate = baudRate;
  state.byteSize = byteSize;
  state.parity = parity;
  state.stopBits = stopBits;
  state.dtrControl = kDtrControlEnable;
  state.rtsControl = kRtsControlEnable;
  return state;
}

TEST(SerialTermios, EachSettingMapsAndReadsBack) {
  struct Case {
    SerialState state;
    unsigned int cflag;  // of CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
    SerialState back;    // what decoding gives (1.5 stop bits read back as 2)
  };
  // Linux has B constants for 9600 and 110 but none for 14400, 56000 or 256000, so those rows
  // expect BOTHER. CMSPAR fixes the parity bit: with PARODD it is mark, without it space. CSTOPB
  // is a single bit, so 1.5 and 2 stop bits encode alike.
  const Case cases[] = {
      {Line(9600, 8, kNoParity, kOneStopBit), B9600 | CS8, Line(9600, 8, 0, 0)},
      {Line(110, 5, kOddParity, kOneAndHalfStopBits), B110 | CS5 | PARENB | PARODD | CSTOPB,
       Line(110, 5, kOddParity, kTwoStopBits)},
      {Line(14400, 6, kEvenParity, kTwoStopBits), BOTHER | CS6 | PARENB | CSTOPB,
       Line(14400, 6, kEvenParity, kTwoStopBits)},
      {Line(56000, 7, kMarkParity, kOneStopBit), BOTHER | CS7 | PARENB | PARODD | CMSPAR,
       Line(56000, 7, kMarkParity, kOneStopBit)},
      {Line(256000, 8, kSpaceParity, kOneStopBit), BOTHER | CS8 | PARENB | CMSPAR,
       Line(256000, 8, kSpaceParity, kOneStopBit)},
  };
  // Bits outside this mask are not compared, so the encoder may set others in c_cflag.
  constexpr unsigned int kMask = CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.baudRate);
    termios2 termios{};
    // These flags start set so that the checks below prove the encoder clears them; on a zeroed
    // struct they would pass anyway. ICANON would hold input back until a line ends, and ICRNL
    // would turn a 0x0D byte into 0x0A.
    termios.c_lflag = ICANON | ECHO;
    termios.c_iflag = ICRNL;
    ASSERT_TRUE(EncodeLineSettings(c.state, termios));
    EXPECT_EQ(termios.c_cflag & kMask, c.cflag);
    // The plain number is expected in every row, also where a B constant gives the rate.
    EXPECT_EQ(termios.c_ospeed, c.state.baudRate);
    EXPECT_EQ(termios.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(termios.c_iflag & ICRNL, 0u);
    SerialState back;
    DecodeLineSettings(termios, back);
    EXPECT_EQ(back.baudRate, c.back.baudRate);
    EXPECT_EQ(back.byteSize, c.back.byteSize);
    EXPECT_EQ(back.parity, c.back.parity);
    EXPECT_EQ(back.stopBits, c.back.stopBits);
  }
}

TEST(SerialTermios, FlowControlBothWays) {
  SerialState state = Line(9600, 8, kNoParity, kOneStopBit);
  state.outX = state.inX = state.parityCheck = true;
  state.xonChar = 0x11;
  state.xoffChar = 0x13;
  termios2 termios{};
  ASSERT_TRUE(EncodeLineSettings(state, termios));
  EXPECT_EQ(termios.c_iflag & (IXON | IXOFF | INPCK), IXON | IXOFF | INPCK);
  EXPECT_EQ(termios.c_cc[VSTART], 0x11);
  EXPECT_EQ(termios.c_cc[VSTOP], 0x13);
  // RTS held on by Line must not by itself turn on hardware flow control.
  EXPECT_EQ(termios.c_cflag & CRTSCTS, 0u);
  state.outxCtsFlow = true;
  ASSERT_TRUE(EncodeLineSettings(state, termios));
  EXPECT_EQ(termios.c_cflag & CRTSCTS, static_cast<unsigned>(CRTSCTS));
}

TEST(SerialTermios, SettingsLinuxCannotMakeAreRefused) {
  const SerialState good = Line(9600, 8, kNoParity, kOneStopBit);
  // Each copy gets one bad field, so a refusal can come only from that field.
  std::vector<SerialState> bad(7, good);
  bad[0].baudRate = 0;
  // In termios a rate of 0 is B0, which hangs up the line.
  bad[1].byteSize = 4;
  // CSIZE offers CS5 to CS8 only, so 4 and 9 lie just past either end.
  bad[2].byteSize = 9;
  bad[3].parity = 5;
  bad[4].stopBits = 3;
  // Linux termios has no flag for DSR flow control or a DTR handshake.
  bad[5].outxDsrFlow = true;
  bad[6].dtrControl = kDtrControlHandshake;
  for (const SerialState& state : bad) {
    termios2 termios{};
    EXPECT_FALSE(EncodeLineSettings(state, termios));
  }
}

}  // namespace
}  // namespace zepra::platform::posix
