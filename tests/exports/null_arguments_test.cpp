// Every export with each of its pointers null (as VB passes vbNullString): its documented
// failure result, its failure text where it has one, nothing else written, and not one
// call of the platform, every area of which is faked here.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/support/fake_calls.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_icmp.h"
#include "tests/support/fake_serial.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/fake_system.h"
#include "zepra.h"

namespace {

using zepra::testing::FakeCalls;

// Runs a table of export calls, each with at least one null pointer, against fakes and compares
// the result, the whole output buffer and the call record. A row of kNullCases holds a call, its
// expected result and the text expected at the start of the buffer. For each row the test builds
// new fakes, installs them, fills the buffer with kBefore and only then makes the call, so no row
// sees what an earlier one left. Comparing all kOutputSize characters shows stray writes far
// behind the text, not just a wrong text.
constexpr char kBefore = 'u';
constexpr std::size_t kOutputSize = 1100;

// The good arguments beside the null one, and the one buffer any call may write to.
struct Arguments {
  const char* host = "127.0.0.1";
  const char* request = "X0001 request";  // not "1", "2" or "30": a failure is text alone
  const char* header = "HEADER0001";
  const char* path = "settlement.dat";
  const char* spec = "E  SETTLE01";
  const char* track = "4000123456789012345=3012 1234567890 ABCD";
  const unsigned char checkHigh = 0x31;
  const unsigned char checkLow = 0xC3;
  std::array<char, kOutputSize> output{};
  char* out() { return output.data(); }
  // The make_CRC rows take their check-byte outputs from here and, where it is not null, their hex
  // text from out() + 8, so a change to that text in place shows in the same buffer comparison.
  unsigned char* outBytes() { return reinterpret_cast<unsigned char*>(output.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(track); }
};

// Rows are initialised by position, so the order of the fields is part of the table. A lambda
// converts to the plain function pointer in call only when it captures nothing; a row therefore
// gets its data from the Arguments passed in.
struct NullCase {
  const char* what;
  int (*call)(Arguments&);
  int result;
  std::string_view written;  // the start of the output afterwards; the rest as before
};

const ZEPRA_WINDOW kWindow = reinterpret_cast<ZEPRA_WINDOW>(0x5EED);
// Matches the COM3 device that the test adds to the serial fake.
constexpr int kPort = 3;

// Rows with more than one bad argument fix which check wins: cryptCard with mode 7 and a null
// source still gives -5, and EDIRecvDataProcess without host, path and spec reports the host.
const NullCase kNullCases[] = {
    // Host link.
    {"DataProcess hostAddress",
     [](Arguments& a) { return DataProcess(nullptr, 9001, a.request, a.out()); }, 0,
     "Open Socket Error."},
    {"DataProcess requestText",
     [](Arguments& a) { return DataProcess(a.host, 9001, nullptr, a.out()); }, 0,
     "Host Send Error."},
    {"DataProcess replyBuffer",
     [](Arguments& a) { return DataProcess(a.host, 9001, a.request, nullptr); }, 0, ""},
    {"DataProcess all", [](Arguments&) { return DataProcess(nullptr, 9001, nullptr, nullptr); },
     0, ""},
    {"wDataProcess hostAddress",
     [](Arguments& a) { return wDataProcess(nullptr, 9002, a.request, a.out()); }, 0,
     "Open Socket Error"},
    {"wDataProcess requestText",
     [](Arguments& a) { return wDataProcess(a.host, 9002, nullptr, a.out()); }, 0,
     "Host Send Error"},
    {"wDataProcess replyBuffer",
     [](Arguments& a) { return wDataProcess(a.host, 9002, a.request, nullptr); }, 0, ""},
    // Check codes.
    {"Check_CRC high",
     [](Arguments& a) { return Check_CRC(nullptr, &a.checkLow, a.data(), 9); }, -1, ""},
    {"Check_CRC low",
     [](Arguments& a) { return Check_CRC(&a.checkHigh, nullptr, a.data(), 9); }, -1, ""},
    {"Check_CRC data",
     [](Arguments& a) { return Check_CRC(&a.checkHigh, &a.checkLow, nullptr, 9); }, -1, ""},
    {"make_CRC highOut",
     [](Arguments& a) { return make_CRC(nullptr, a.outBytes(), a.out() + 8, 2); }, 0, ""},
    {"make_CRC lowOut",
     [](Arguments& a) { return make_CRC(a.outBytes(), nullptr, a.out() + 8, 2); }, 0, ""},
    {"make_CRC hexText",
     [](Arguments& a) { return make_CRC(a.outBytes(), a.outBytes() + 1, nullptr, 2); }, 0, ""},
    {"Check_LRC data", [](Arguments& a) { return Check_LRC(nullptr, 4, a.out()); }, 0, ""},
    {"Check_LRC output", [](Arguments& a) { return Check_LRC(a.track, 4, nullptr); }, 0, ""},
    // Serial link.
    {"OpenConnection parity",
     [](Arguments&) { return OpenConnection(kWindow, kPort, 9600, 8, nullptr, "1"); }, 0, ""},
    {"OpenConnection stopBits",
     [](Arguments&) { return OpenConnection(kWindow, kPort, 9600, 8, "N", nullptr); }, 0, ""},
    {"ReadCommBlock buffer",
     [](Arguments&) { return ReadCommBlock(kWindow, nullptr, 16, kPort); }, 0, ""},
    {"WriteCommBlock data",
     [](Arguments&) { return WriteCommBlock(kWindow, nullptr, 5, kPort); }, 0, ""},
    {"VBReadComm target", [](Arguments&) { return VBReadComm(kWindow, kPort, nullptr); }, -1,
     ""},
    {"VBWriteCommBlock data",
     [](Arguments&) { return VBWriteCommBlock(kWindow, nullptr, 5, kPort); }, 0, ""},
    // Hangul and card track.
    {"Hcdcv source", [](Arguments& a) { return Hcdcv(0, nullptr, a.out(), 3); }, 0, ""},
    {"Hcdcv target", [](Arguments& a) { return Hcdcv(0, a.track, nullptr, 3); }, 0, ""},
    {"cryptCard source", [](Arguments& a) { return cryptCard(1, 42, nullptr, a.out()); }, -5,
     ""},
    {"cryptCard target", [](Arguments& a) { return cryptCard(1, 42, a.track, nullptr); }, -5,
     ""},
    {"cryptCard before a bad mode",
     [](Arguments& a) { return cryptCard(7, 42, nullptr, a.out()); }, -5, ""},
    // Settlement files.
    {"EDISendDataProcess hostAddress",
     [](Arguments& a) {
       return EDISendDataProcess(nullptr, 9003, a.header, a.path, a.spec, a.out());
     },
     0, "Open Socket Error"},
    {"EDISendDataProcess headerPrefix",
     [](Arguments& a) {
       // A null header and a null spec give the same text, so a failing row is told apart by its
       // name alone.
       return EDISendDataProcess(a.host, 9003, nullptr, a.path, a.spec, a.out());
     },
     0, "Host Send Error"},
    {"EDISendDataProcess filePath",
     [](Arguments& a) {
       // With no path to name, the parentheses stay empty.
       return EDISendDataProcess(a.host, 9003, a.header, nullptr, a.spec, a.out());
     },
     0, "File Open Error()"},
    {"EDISendDataProcess transferSpec",
     [](Arguments& a) {
       return EDISendDataProcess(a.host, 9003, a.header, a.path, nullptr, a.out());
     },
     0, "Host Send Error"},
    {"EDISendDataProcess resultText",
     [](Arguments& a) {
       // Without a result buffer the return value is the only report, so the output must keep its
       // fill to the last character.
       return EDISendDataProcess(a.host, 9003, a.header, a.path, a.spec, nullptr);
     },
     0, ""},
    {"EDIRecvDataProcess hostAddress",
     [](Arguments& a) {
       return EDIRecvDataProcess(nullptr, 9003, a.header, a.path, a.spec, a.out());
     },
     0, "Open Socket Error"},
    {"EDIRecvDataProcess headerPrefix",
     [](Arguments& a) {
       return EDIRecvDataProcess(a.host, 9003, nullptr, a.path, a.spec, a.out());
     },
     0, "Host Send Error"},
    {"EDIRecvDataProcess filePath",
     [](Arguments& a) {
       return EDIRecvDataProcess(a.host, 9003, a.header, nullptr, a.spec, a.out());
     },
     0, "File Open Error()"},
    {"EDIRecvDataProcess transferSpec",
     [](Arguments& a) {
       return EDIRecvDataProcess(a.host, 9003, a.header, a.path, nullptr, a.out());
     },
     0, "Host Send Error"},
    {"EDIRecvDataProcess resultText",
     [](Arguments& a) {
       return EDIRecvDataProcess(a.host, 9003, a.header, a.path, a.spec, nullptr);
     },
     0, ""},
    {"EDIRecvDataProcess host before path",
     [](Arguments& a) {
       return EDIRecvDataProcess(nullptr, 9003, a.header, nullptr, nullptr, a.out());
     },
     0, "Open Socket Error"},
};

TEST(NullArguments, FailureResultAndTextWithoutAPlatformCall) {
  for (const NullCase& c : kNullCases) {
    SCOPED_TRACE(c.what);
    // Declared first because the fakes record into it, while installed comes last: destruction
    // runs in reverse, so the platform is uninstalled while the fakes still exist.
    FakeCalls calls;
    zepra::testing::FakeSystem system(calls);
    zepra::testing::FakeSockets sockets(calls);
    zepra::testing::FakeSerial serial(calls);
    zepra::testing::FakeIcmp icmp(calls);
    zepra::testing::FakeFiles files(calls);
    serial.AddDevice("\\\\.\\COM3");
    const zepra::platform::ScopedPlatform installed({.system = &system,
                                                     .sockets = &sockets,
                                                     .serial = &serial,
                                                     .icmp = &icmp,
                                                     .files = &files});
    Arguments arguments;
    // Arguments starts with a zeroed buffer; without this fill a stray NUL would go unnoticed.
    arguments.output.fill(kBefore);

    EXPECT_EQ(c.call(arguments), c.result);

    std::string expected(c.written);
    // written carries no NUL, so the fill must follow the text directly: for "Open Socket Error."
    // that is 18 characters of text, then 1082 of 'u'. A terminator written behind the text would
    // fail the row.
    expected.resize(kOutputSize, kBefore);
    EXPECT_EQ(std::string(arguments.output.data(), kOutputSize), expected);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // record.
    EXPECT_TRUE(calls.calls().empty()) << "first call: " << calls.calls().front().name;
  }
}

}  // namespace
