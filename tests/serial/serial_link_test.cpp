// The terminal link end to end through the built library, as an application calls it:
// natively against a pseudo-terminal, under Wine across a linked pair of COM ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loaded_library.h"
#include "tests/support/terminal_peer.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

using Bytes = std::vector<unsigned char>;

using OpenConnectionFn = int ZEPRA_CALL(ZEPRA_WINDOW, int, int, int, const char*, const char*);
using CloseConnectionFn = int ZEPRA_CALL(ZEPRA_WINDOW, int);
using VBWriteCommBlockFn = int ZEPRA_CALL(ZEPRA_WINDOW, const char*, int, int);
using VBReadCommFn = int ZEPRA_CALL(ZEPRA_WINDOW, int, char*);
using ReadCommFn = int ZEPRA_CALL(ZEPRA_WINDOW, int, void*);

constexpr int kPort = 3;
constexpr int kWaitMs = 3000;

// The terminal on port 3, and the built library with the serial exports the tests call.
class SerialLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    terminal = OpenTerminalPeer(kPort, &problem);
    ASSERT_NE(terminal, nullptr) << problem;
    ASSERT_TRUE(library.loaded()) << LoadedLibrary::file();
    openConnection = library.Get<OpenConnectionFn>("OpenConnection");
    closeConnection = library.Get<CloseConnectionFn>("CloseConnection");
    vbWrite = library.Get<VBWriteCommBlockFn>("VBWriteCommBlock");
    vbRead = library.Get<VBReadCommFn>("VBReadComm");
    readComm = library.Get<ReadCommFn>("ReadComm");
    ASSERT_TRUE(openConnection && closeConnection && vbWrite && vbRead && readComm);
  }

  std::unique_ptr<TerminalPeer> terminal;
  LoadedLibrary library;  // unloaded before the terminal goes
  OpenConnectionFn* openConnection = nullptr;
  CloseConnectionFn* closeConnection = nullptr;
  VBWriteCommBlockFn* vbWrite = nullptr;
  VBReadCommFn* vbRead = nullptr;
  ReadCommFn* readComm = nullptr;
};

TEST_F(SerialLink, MessagesBothWaysThroughTheLibrary) {
  ASSERT_NE(openConnection(nullptr, kPort, 9600, 8, "N", "1"), 0);

  // 가 (KS X 1001 B0 A1) goes out as Johab 88 61, with the LRC 88 ^ 61 ^ 03.
  const char message[] = {0x02, '\xB0', '\xA1', 0x03};
  EXPECT_EQ(vbWrite(nullptr, message, 4, kPort), 1);
  EXPECT_EQ(terminal->Receive(5, kWaitMs), (Bytes{0x02, 0x88, 0x61, 0x03, 0xEA}));

  // The terminal's answer in Johab comes in as KS X 1001, and is acknowledged.
  ASSERT_TRUE(terminal->Send({0x02, 0x88, 0x61, 0x41, 0x03}));
  ASSERT_TRUE(terminal->WaitDelivered(5, kWaitMs));
  char target[8] = {};
  EXPECT_EQ(vbRead(nullptr, kPort, target), 5);
  EXPECT_EQ(Bytes(target, target + 5), (Bytes{0x02, 0xB0, 0xA1, 0x41, 0x03}));
  EXPECT_EQ(terminal->Receive(1, kWaitMs), Bytes{0x06});

  // ReadComm counts a plain message and leaves its third argument alone.
  ASSERT_TRUE(terminal->Send({0x02, 0x41, 0x42, 0x03}));
  ASSERT_TRUE(terminal->WaitDelivered(4, kWaitMs));
  char untouched[4] = {'u', 'u', 'u', 'u'};
  EXPECT_EQ(readComm(nullptr, kPort, untouched), 4);
  EXPECT_EQ(std::string(untouched, 4), "uuuu");

  EXPECT_EQ(closeConnection(nullptr, kPort), 1);
  EXPECT_NE(openConnection(nullptr, kPort, 9600, 8, "N", "1"), 0) << "opens again once closed";
  EXPECT_EQ(closeConnection(nullptr, kPort), 1);
}

// Full duplex through the library: a ReadComm waits for the terminal's reply on one
// thread while another thread writes the request on the same port.
TEST_F(SerialLink, AReadWaitsWhileAnotherThreadWritesOnThePort) {
  ASSERT_NE(openConnection(nullptr, kPort, 9600, 8, "N", "1"), 0);

  int replyCount = 0;
  std::thread reader([&] { replyCount = readComm(nullptr, kPort, nullptr); });
  const char request[] = {0x02, 0x31, 0x03};
  const int written = vbWrite(nullptr, request, 3, kPort);
  const Bytes frame = terminal->Receive(4, kWaitMs);
  const bool replied = frame.size() == 4 && terminal->Send({0x02, 0x41, 0x42, 0x43, 0x03});
  reader.join();
  EXPECT_EQ(written, 1);
  EXPECT_EQ(frame, (Bytes{0x02, 0x31, 0x03, 0x32}));
  EXPECT_TRUE(replied);
  EXPECT_EQ(replyCount, 5);
  EXPECT_EQ(closeConnection(nullptr, kPort), 1);
}

// Port 10 is a device name of two digits ("\\.\COM10"); here it names the same line as
// port 3, which therefore cannot open while port 10 holds it.
TEST_F(SerialLink, PortTenOpensAndHoldsItsDevice) {
#if !defined(_WIN32)
  ::setenv("ZEPRA_COM10", std::getenv("ZEPRA_COM3"), 1);  // read when the port opens
#endif
  ASSERT_NE(openConnection(nullptr, 10, 9600, 8, "N", "1"), 0);
  EXPECT_EQ(openConnection(nullptr, 10, 9600, 8, "N", "1"), 0);
  const char message[] = {0x02, 0x31, 0x03};
  EXPECT_EQ(vbWrite(nullptr, message, 3, 10), 1);
  EXPECT_EQ(terminal->Receive(4, kWaitMs), (Bytes{0x02, 0x31, 0x03, 0x32}));
  EXPECT_EQ(closeConnection(nullptr, 10), 1);
#if !defined(_WIN32)
  ::unsetenv("ZEPRA_COM10");
#endif
}

}  // namespace
}  // namespace zepra::testing
