// The real POSIX serial backend against a terminal on a pseudo-terminal: open and close
// by number, line settings read back from the device, exclusive opens, block reads with
// counts, the pause before writes, and the message exchange of the terminal link.
#include <asm/termbits.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdlib>

#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/port_connection.h"
#include "serial/port_table.h"
#include "serial/serial_link.h"
#include "serial/terminal_messages.h"
#include "tests/serial/serial_exports.h"
#include "tests/support/pty_terminal.h"

namespace zepra::testing {
namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 3;
// Upper bound in milliseconds for waits on bytes the test expects to come.
constexpr int kWaitMs = 2000;

// Unlike the fixture of the fault tests, this one installs no recording system, so the pauses
// before writes run at full length and the tests can time them. SetUp opens no port, which leaves
// each test free to choose its own settings or to expect a refusal.
class PtySerialTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(terminal.ok()); }
  // Walks the whole port range because tests also try ports 4 and 5 and may stop early at a failed
  // assertion. A port left open would make the next open of that number return 0.
  void TearDown() override {
    for (int port = serial::kFirstPort; port <= serial::kLastPort; ++port) {
      if (serial::Ports().Handle(port) != platform::kNoDevice) {
        exported::CloseConnection(nullptr, port);
      }
    }
  }

  // ASSERT_EQ needs a void function, and its failure leaves just this helper: the calling test
  // goes on, with the port closed.
  void Open() { ASSERT_EQ(exported::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 1); }

  // Asks the device itself through the terminal's slave descriptor. TCGETS2 is used because
  // termios2 carries the speed as a plain number, which rates without a B constant need.
  termios2 DeviceSettings() const {
    termios2 settings{};
    EXPECT_EQ(::ioctl(terminal.slave(), TCGETS2, &settings), 0);
    return settings;
  }

  // Block reads do not wait for input, so a test has to know that the bytes have arrived before it
  // reads.
  void Deliver(const Bytes& bytes) {
    ASSERT_TRUE(terminal.Send(bytes));
    ASSERT_TRUE(terminal.WaitDelivered(bytes.size(), kWaitMs));
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the device outlives the
  // ports opened on it.
  PtyTerminal terminal{kPort};
};

TEST_F(PtySerialTest, LineSettingsReadBackFromTheDevice) {
  struct Case {
    int baudRate;
    const char* parity;
    const char* stopBits;
    unsigned int speed;        // CBAUD bits
    unsigned int parityFlags;  // the pty keeps CMSPAR and PARODD (it clears PARENB)
    bool twoStopBits;
  };
  // Rates such as 14400 have no B constant and show as BOTHER. Stop bits "1.5" set CSTOPB, since
  // termios knows just one or two. With PARENB cleared by the pty, "E" reads back like "N", while
  // mark and space still differ in PARODD.
  const Case cases[] = {
      {110, "N", "1", B110, 0, false},
      {9600, "N", "2", B9600, 0, true},
      {38400, "O", "1", B38400, PARODD, false},
      {14400, "M", "1.5", BOTHER, CMSPAR | PARODD, true},
      {56000, "S", "1", BOTHER, CMSPAR, false},
      {128000, "E", "1", BOTHER, 0, false},
      {256000, "N", "1", BOTHER, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baudRate);
    ASSERT_EQ(exported::OpenConnection(nullptr, kPort, c.baudRate, 8, c.parity, c.stopBits), 1);
    const termios2 settings = DeviceSettings();
    EXPECT_EQ(settings.c_cflag & CBAUD, c.speed);
    EXPECT_EQ(settings.c_ospeed, static_cast<unsigned>(c.baudRate));
    EXPECT_EQ(settings.c_cflag & (CMSPAR | PARODD), c.parityFlags);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), IXON | IXOFF);
    // Message bytes must pass unaltered: ISTRIP, for example, would cut the Johab byte 0x88 down
    // to 0x08.
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // ICANON would hold input back until a line end, and ISIG would take 0x03, the usual interrupt
    // character, out of the input although it ends every message.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_cc[VSTART], 0x11);
    EXPECT_EQ(settings.c_cc[VSTOP], 0x13);
    EXPECT_EQ(exported::CloseConnection(nullptr, kPort), 1);
  }
}

TEST_F(PtySerialTest, AnOpenPortIsHeldExclusively) {
  Open();
  EXPECT_EQ(exported::OpenConnection(nullptr, kPort, 9600, 8, "N", "1"), 0);
  // The same device under another port number is held as well, even for root.
  ::setenv("ZEPRA_COM4", terminal.devicePath().c_str(), 1);
  // Slot 4 is empty, so this refusal comes from the device being held and not from the port table.
  EXPECT_EQ(exported::OpenConnection(nullptr, 4, 9600, 8, "N", "1"), 0);
  ::unsetenv("ZEPRA_COM4");
  const unsigned char byte = 0x5A;
  EXPECT_EQ(exported::WriteCommBlock(nullptr, &byte, 1, kPort), 1) << "the first open stands";
  EXPECT_EQ(terminal.Receive(1, kWaitMs), Bytes{0x5A});
  EXPECT_EQ(exported::CloseConnection(nullptr, kPort), 1);
  Open();  // and the device opens again once closed
}

TEST_F(PtySerialTest, DevicesThatAreNoTerminalPortDoNotOpen) {
  // The first path cannot be opened at all; the second opens but is no terminal.
  for (const char* path : {"/nonexistent/ttyZ", "/dev/null"}) {
    ::setenv("ZEPRA_COM5", path, 1);
    EXPECT_EQ(exported::OpenConnection(nullptr, 5, 9600, 8, "N", "1"), 0) << path;
    EXPECT_EQ(serial::Ports().Handle(5), platform::kNoDevice);
  }
  ::unsetenv("ZEPRA_COM5");
  // The device refuses a byte size termios has no setting for: closed again.
  EXPECT_EQ(exported::OpenConnection(nullptr, kPort, 9600, 9, "N", "1"), 0);
  EXPECT_EQ(serial::Ports().Handle(kPort), platform::kNoDevice);
  // Succeeds only if the refused open above let go of the device.
  Open();
}

TEST_F(PtySerialTest, BlockReadsTakeWhatHasArrived) {
  Open();
  unsigned char buffer[16] = {};
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 4, kPort), 0);
  Deliver({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39});
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 4, kPort), 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x30, 0x31, 0x32, 0x33}));
  // Ten bytes came and four are gone, so a request for 100 returns the remaining six instead of
  // waiting for more.
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 100, kPort), 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{0x34, 0x35, 0x36, 0x37, 0x38, 0x39}));
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 100, kPort), 0);
  Deliver({0xFF, 0x41});
  const serial::SerialLink link{platform::Serial(), platform::System(), serial::Ports()};
  const platform::DeviceHandle device = serial::Ports().Handle(kPort);
  // 0xFF must come through as data, and once: termios with PARMRK set would double it, and the
  // next poll would not give 0x41.
  EXPECT_EQ(serial::PollByte(link, nullptr, device), 0xFF);
  EXPECT_EQ(serial::PollByte(link, nullptr, device), 0x41);
}

TEST_F(PtySerialTest, EveryWriteWaitsAHundredMillisecondsFirst) {
  Open();
  const unsigned char data[] = {0x02, 0x41, 0x03};
  // Length 0 sends nothing but still has to pause and report success.
  for (const int length : {3, 0}) {
    const auto start = Clock::now();
    EXPECT_EQ(exported::WriteCommBlock(nullptr, data, length, kPort), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  }
  EXPECT_EQ(terminal.Receive(3, kWaitMs), (Bytes{0x02, 0x41, 0x03}));
}

// One of the few real waits: a terminal that takes nothing holds a long write for the
// one-second write time-out, after which the write counts as done.
TEST_F(PtySerialTest, AWriteTheTerminalDoesNotTakeEndsAtTheWriteTimeout) {
  Open();
  // Far more than a pseudo-terminal buffers, so the write stalls while nobody reads the other end.
  const Bytes data(256 * 1024, 0x41);
  const auto start = Clock::now();
  EXPECT_EQ(
      exported::WriteCommBlock(nullptr, data.data(), static_cast<int>(data.size()), kPort), 1);
  const auto spent = Clock::now() - start;
  // 100 ms of pause plus the 1000 ms time-out. The upper limit is loose, to allow for a slow
  // machine.
  EXPECT_GE(spent, std::chrono::milliseconds(1100));
  EXPECT_LT(spent, std::chrono::milliseconds(5000));
}

TEST_F(PtySerialTest, AWriteToAVanishedTerminalFailsAtOnce) {
  Open();
  terminal.HangUp();
  const unsigned char byte = 0x41;
  // A lost device gives 0, where the timed-out write gives 1. The read's 0 below is the same as
  // for an empty line.
  EXPECT_EQ(exported::WriteCommBlock(nullptr, &byte, 1, kPort), 0);
  unsigned char buffer[4];
  EXPECT_EQ(exported::ReadCommBlock(nullptr, buffer, 4, kPort), 0);
}

TEST_F(PtySerialTest, ReadCommCountsAMessageUpToItsEtx) {
  Open();
  Deliver({0x02, 0x41, 0x42, 0x03});
  // The count includes both STX and ETX. The lone ETX below counts 1, so no STX is needed to end a
  // message.
  EXPECT_EQ(exported::ReadComm(nullptr, kPort), 4);
  Deliver({0x03});
  EXPECT_EQ(exported::ReadComm(nullptr, kPort), 1);
}

TEST_F(PtySerialTest, VBWriteCommBlockSendsTheJohabFrameWithItsLrc) {
  Open();
  struct Case {
    Bytes message;
    Bytes frame;
  };
  // The LRC is the XOR of everything after STX, ETX included, taken after the conversion to Johab:
  // 0x88 ^ 0x61 ^ 0x03 = 0xEA. An empty message leaves the XOR of nothing, a single 0x00.
  const Case cases[] = {
      {{0x02, 0x31, 0x32, 0x33, 0x03}, {0x02, 0x31, 0x32, 0x33, 0x03, 0x33}},
      {{0x02, 0xB0, 0xA1, 0x03}, {0x02, 0x88, 0x61, 0x03, 0xEA}},
      {{}, {0x00}},
  };
  const unsigned char none = 0;  // the empty message's data: an export refuses a null one
  for (const Case& c : cases) {
    const auto start = Clock::now();
    const unsigned char* data = c.message.empty() ? &none : c.message.data();
    EXPECT_EQ(
        exported::VBWriteCommBlock(nullptr, data, static_cast<int>(c.message.size()), kPort),
        1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(terminal.Receive(c.frame.size(), kWaitMs), c.frame);
  }
  // A surplus byte from an earlier case would already have shifted the next frame; this catches
  // one after the last.
  EXPECT_TRUE(terminal.ReceiveAll(50).empty());
}

TEST_F(PtySerialTest, VBReadCommConvertsTheMessageAndAcknowledgesIt) {
  Open();
  Deliver({0x02, 0x88, 0x61, 0x41, 0x03});
  // The 0xEE filling shows how far the call writes: five bytes, with no terminating zero behind
  // them.
  unsigned char target[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const auto start = Clock::now();
  EXPECT_EQ(exported::VBReadComm(nullptr, kPort, target), 5);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100)) << "the ACK pauses too";
  EXPECT_EQ(Bytes(target, target + 8), (Bytes{0x02, 0xB0, 0xA1, 0x41, 0x03, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(terminal.Receive(1, kWaitMs), Bytes{0x06});
  EXPECT_TRUE(terminal.ReceiveAll(50).empty());
}

TEST_F(PtySerialTest, WithoutAMessageTheWaitEndsAtTheIdleLimit) {
  Open();
  unsigned char target[4] = {};
  // The negative result is what tells a caller that no message came.
  EXPECT_EQ(exported::VBReadComm(nullptr, kPort, target), -1);
}

}  // namespace
}  // namespace zepra::testing
