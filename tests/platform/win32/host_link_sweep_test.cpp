// The real Windows backend of the host link faulted from below: each Windows Sockets call
// of DataProcess and wDataProcess, and each ICMP call of PingHost, fails in turn with the
// codes Windows gives there; each run must end with the export's documented result and
// text, and give back every socket, handle and start of the socket library.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/system_dlls.h"
#include "tests/platform/win32/quick_system.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/written_bytes.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

constexpr char kUntouched = 'u';
constexpr DWORD kWsaProcessLimit = 10067;  // WSAEPROCLIM

// What a faulted call was doing, from a run without faults (the calls up to the fault are
// the same in every run): its kind ("start", "socket", "address", "connect", "send",
// "limit" for a receive limit, "wait" for a select that begins a message, "read" for a
// receive and the selects inside it, "end") and the number of sends before it. The receive
// that begins a message is its wait too: timed out, it fails as the wait does.
struct Step {
  std::string kind;
  int sendsBefore;
  auto operator<=>(const Step&) const = default;
};

std::vector<Step> StepsOf(const std::vector<std::string>& calls) {
  static const std::map<std::string, std::string> kKinds = {
      {"WSAStartup", "start"},   {"WSASocketA", "socket"}, {"inet_addr", "address"},
      {"WSAConnect", "connect"}, {"send", "send"},         {"recv", "read"},
      {"setsockopt", "limit"},   {"closesocket", "end"},   {"WSACleanup", "end"}};
  std::vector<Step> steps;
  int sends = 0;
  bool readSinceSend = false;
  for (const auto& name : calls) {
    std::string kind = name == "select" ? (readSinceSend ? "read" : "wait") : kKinds.at(name);
    if (name == "recv") readSinceSend = true;
    steps.push_back({kind, sends});
    if (name == "send") {
      ++sends;
      readSinceSend = false;
    }
  }
  return steps;
}

// The calls faulted, each with the codes Windows gives there.
struct CallCodes {
  std::string name;
  std::vector<DWORD> codes;
};

const CallCodes kSocketCalls[] = {
    {"WSAStartup", {WSASYSNOTREADY, WSAVERNOTSUPPORTED, kWsaProcessLimit}},
    {"WSASocketA", {WSAENETDOWN, WSAEMFILE, WSAENOBUFS}},
    {"inet_addr", {0}},  // INADDR_NONE, which sets no code
    {"WSAConnect", {WSAECONNREFUSED, WSAETIMEDOUT, WSAENETUNREACH}},
    {"send", {WSAECONNRESET, WSAENOBUFS, WSAEINTR}},
    {"recv", {WSAEWOULDBLOCK, WSAEINTR, WSAECONNRESET, WSAECONNABORTED, WSAETIMEDOUT}},
    {"select", {WSAEINTR, WSAENOTSOCK, WSAEINVAL}},  // only where a receive limit is refused
    {"setsockopt", {WSAENOTSOCK, WSAEINVAL}},
    {"closesocket", {WSAENOTSOCK, WSAEINTR}},
    {"WSACleanup", {WSANOTINITIALISED, WSAEINPROGRESS}},
};

// Whether the link gets over the fault: the second connection attempt, a refused receive
// limit (a select waits instead), a read tried again after it was interrupted or would
// block, the end of a session that is over anyway.
bool Covered(const Step& step, DWORD code) {
  if (step.kind == "connect" || step.kind == "limit" || step.kind == "end") return true;
  return step.kind == "read" && (code == WSAEINTR || code == WSAEWOULDBLOCK);
}

// Whether the call at `index` is a receive that begins a message: no receive since the last
// send (or the connection).
bool BeginsMessage(const std::vector<std::string>& calls, std::size_t index) {
  if (calls[index] != "recv") return false;
  for (std::size_t i = index; i-- > 0;) {
    if (calls[i] == "recv") return false;
    if (calls[i] == "send") return true;
  }
  return true;
}

// The linger settings the backend made, each as (on, seconds), recorded beneath the
// counting table; the sweep runs on one thread.
std::vector<std::pair<int, int>> lingerSettings;

int WSAAPI RecordingSetsockopt(SOCKET socket, int level, int name, const char* value,
                               int size) {
  if (level == SOL_SOCKET && name == SO_LINGER && size == sizeof(linger)) {
    const auto* setting = reinterpret_cast<const linger*>(value);
    lingerSettings.emplace_back(setting->l_onoff, setting->l_linger);
  }
  return ::setsockopt(socket, level, name, value, size);
}

// Whether the session ended with a reset, and ended normally otherwise: a reset is
// SO_LINGER on with 0 seconds, set right before the session's closesocket.
::testing::AssertionResult EndedWithAReset(const std::vector<std::string>& calls, bool reset) {
  const auto close = std::find(calls.begin(), calls.end(), "closesocket");
  const bool setJustBefore =
      close != calls.begin() && close != calls.end() && *std::prev(close) == "setsockopt";
  const std::vector<std::pair<int, int>> expected =
      reset ? std::vector<std::pair<int, int>>{{1, 0}} : std::vector<std::pair<int, int>>{};
  if (lingerSettings == expected && setJustBefore == reset) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << (reset ? "no reset" : "a reset") << " where " << (reset ? "one" : "none")
         << " was due (" << lingerSettings.size() << " linger settings)";
}

struct HostLinkCase {
  std::vector<PeerStep> host;
  std::vector<std::string> hostReceives;  // what the host must get on success
  std::function<int(int port, char* reply)> exchange;
  std::map<Step, std::string> failureTexts;  // by step; a step missing here succeeds
  std::vector<Step> unexamined = {};  // sends whose failure the exchange does not look at
};

void SweepSocketCalls(const HostLinkCase& c) {
  std::vector<std::string> names;
  for (const CallCodes& call : kSocketCalls) names.push_back(call.name);
  std::vector<std::string> reference;
  {
    Win32Faults counting;
    QuickSystem system(counting);
    LoopbackPeer peer(c.host);
    std::string reply(1100, kUntouched);
    EXPECT_EQ(c.exchange(peer.port(), reply.data()), 1);
    EXPECT_TRUE(peer.Finish());
    reference = counting.Calls(names);
    EXPECT_TRUE(counting.ledger().Balanced());
  }
  const std::vector<Step> steps = StepsOf(reference);
  for (const CallCodes& call : kSocketCalls) {
    std::vector<Win32Fault> faults;
    for (const DWORD code : call.codes) faults.push_back({code});
    const int runs = SweepWin32Faults(
        {call.name}, faults, [&](Win32Faults& installed, Win32Fault fault, int n) {
          QuickSystem system(installed);
          installed.beneath().setsockopt = RecordingSetsockopt;
          lingerSettings.clear();
          // The n-th call of this name in the reference run; past them the run succeeds.
          Step step{"none", 0};
          bool beginsMessage = false;
          for (std::size_t i = 0, seen = 0; i < reference.size(); ++i) {
            if (reference[i] == call.name && static_cast<int>(++seen) == n) {
              step = steps[i];
              beginsMessage = BeginsMessage(reference, i);
            }
          }
          SCOPED_TRACE(call.name + " (" + step.kind + " after " +
                       std::to_string(step.sendsBefore) + " sends)");
          const Step failing = beginsMessage && fault.code == WSAETIMEDOUT
                                   ? Step{"wait", step.sendsBefore}
                                   : step;
          const auto text = c.failureTexts.find(failing);
          const bool fails = text != c.failureTexts.end() && !Covered(step, fault.code);
          LoopbackPeer peer(c.host);
          std::string reply(1100, kUntouched);
          EXPECT_EQ(c.exchange(peer.port(), reply.data()), fails ? 0 : 1);
          const bool unexamined =
              std::count(c.unexamined.begin(), c.unexamined.end(), step) > 0;
          // Anything sent (a failed send may have queued bytes) and not completed: the
          // connection is reset, so nothing queued reaches the host after the call.
          const bool sent = step.sendsBefore > 0 || step.kind == "send";
          const bool failedAfterSending = (fails || unexamined) && sent;
          EXPECT_TRUE(EndedWithAReset(installed.Calls(), failedAfterSending));
          if (fails) {
            EXPECT_TRUE(WrittenThenUntouched(reply, text->second, kUntouched));
          } else if (!unexamined) {
            EXPECT_TRUE(peer.Finish());
            EXPECT_EQ(peer.received, c.hostReceives);
          }
        });
    const auto made = std::count(reference.begin(), reference.end(), call.name);
    EXPECT_EQ(runs, static_cast<int>(made * call.codes.size())) << call.name;
  }
}

TEST(WindowsSocketFaults, DataProcessEndsRightOnEveryFailedCall) {
  const std::string request = "9 approval request";
  const std::string timeout("Read From Host Timeout\0", 23);
  SweepSocketCalls({{peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03\x04"),
                     peer::Expect(1), peer::ExpectClosed()},
                    {request, "\x06"},
                    [&](int port, char* reply) {
                      return ::DataProcess(LoopbackPeer::kAddress, port, request.c_str(),
                                           reply);
                    },
                    {{{"start", 0}, "Socket Start Error."},
                     {{"socket", 0}, "Open Socket Error."},
                     {{"address", 0}, "Open Socket Error."},
                     {{"send", 0}, "Host Send Error."},
                     {{"wait", 1}, timeout},
                     {{"read", 1}, "Read From Host Error."},
                     {{"send", 1}, "Host ACK Send Error."},
                     {{"wait", 2}, timeout},
                     {{"read", 2}, "Read EOT From Host Error."}}});
}

TEST(WindowsSocketFaults, WDataProcessEndsRightOnEveryFailedCall) {
  // Request "123456789" goes with its check 0x2EE2; the reply's check is 0xBF4B. The ACK's
  // send is not examined, so its failure still ends with the reply.
  const std::string reply = "\x02REPLY 01 OK\x03\xBF\x4B";
  SweepSocketCalls({{peer::Send("\x05"), peer::Expect(11), peer::Send(reply), peer::Expect(1),
                     peer::ExpectClosed()},
                    {"123456789\x2E\xE2", "\x06"},
                    [](int port, char* replyBuffer) {
                      return ::wDataProcess(LoopbackPeer::kAddress, port, "123456789",
                                            replyBuffer);
                    },
                    {{{"start", 0}, "Socket Start Error"},
                     {{"socket", 0}, "Open Socket Error"},
                     {{"address", 0}, "Open Socket Error"},
                     {{"wait", 0}, "wReadFromHost TimeOut"},
                     {{"read", 0}, "WAIT ENQ ERROR"},
                     {{"send", 0}, "Host Send Error"},
                     {{"wait", 1}, "wReadFromHost TimeOut"},
                     {{"read", 1}, "RECV_DATA ERROR"}},
                    {{"send", 1}}});
}

// An exchange that fails after it has sent resets its connection (SO_LINGER on with 0
// seconds, then closesocket): a setting refused leaves a normal close, and the exchange
// ends as it would have, its socket given back. (The first setting is the reply's receive
// limit, which a select stands in for when it is refused.)
TEST(WindowsSocketFaults, AResetThatCannotBeSetStillClosesTheSocket) {
  const std::string request = "9 approval request";
  const auto approval = [&](const std::vector<PeerStep>& host) {
    LoopbackPeer peer(host);
    std::string reply(1100, kUntouched);
    EXPECT_EQ(::DataProcess(LoopbackPeer::kAddress, peer.port(), request.c_str(), reply.data()),
              0);
    EXPECT_TRUE(WrittenThenUntouched(reply, "Read From Host Error.", kUntouched));
  };
  const std::vector<PeerStep> closesAfterTheRequest = {
      peer::Expect(static_cast<int>(request.size())), peer::Close()};
  {
    Win32Faults counting;
    approval(closesAfterTheRequest);
    const auto calls = counting.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setsockopt"), 2);
  }
  const int runs =
      SweepWin32Faults({"setsockopt"}, {{WSAENOTSOCK}, {WSAEINVAL}, {WSAENETDOWN}},
                       [&](Win32Faults&, Win32Fault, int) { approval(closesAfterTheRequest); });
  EXPECT_EQ(runs, 6);
}

// Each message of an approval is taken with one recv, its wait bounded by the socket's
// receive limit (set for each wait whose time differs from the last): no select and no
// look at the queue before it, since under Wine every Winsock call is a trip to its server.
TEST(WindowsSocketCalls, AnApprovalTakesEachMessageWithOneReceive) {
  const std::string request = "9 approval request";
  Win32Faults counting;
  LoopbackPeer peer({peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03"),
                     peer::Expect(1), peer::Send("\x04"), peer::ExpectClosed()});
  std::string reply(1100, kUntouched);
  EXPECT_EQ(::DataProcess(LoopbackPeer::kAddress, peer.port(), request.c_str(), reply.data()),
            1);
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(
      counting.Calls({"send", "recv", "select", "setsockopt"}),
      (std::vector<std::string>{"send", "setsockopt", "recv", "send", "setsockopt", "recv"}));
  EXPECT_TRUE(counting.ledger().Balanced());
}

// PingHost hands back the thread's last error as the echo and the close leave it: a
// failed echo's code, a failed close's; a handle that would not open makes the echo and
// the close fail on it.
TEST(WindowsIcmpFaults, PingHostReportsTheCodeOfEveryFailedCall) {
  EXPECT_EQ(::PingHost(Loopback(), 2000), 0u);  // iphlpapi taken in (counted below)
  {
    Win32Faults counting;
    EXPECT_EQ(::PingHost(Loopback(), 2000), 0u);
    EXPECT_EQ(counting.Calls(),
              (std::vector<std::string>{"IcmpCreateFile", "IcmpSendEcho", "IcmpCloseHandle"}));
    EXPECT_TRUE(counting.ledger().Balanced());
  }
  const struct {
    const char* name;
    std::vector<Win32Fault> faults;
  } calls[] = {
      {"IcmpCreateFile", {{ERROR_NOT_ENOUGH_MEMORY}, {ERROR_ACCESS_DENIED}}},
      {"IcmpSendEcho",
       {{IP_REQ_TIMED_OUT}, {IP_DEST_HOST_UNREACHABLE}, {ERROR_INSUFFICIENT_BUFFER}}},
      {"IcmpCloseHandle", {{ERROR_INVALID_HANDLE}}},
  };
  for (const auto& call : calls) {
    const int runs =
        SweepWin32Faults({call.name}, call.faults, [&](Win32Faults&, Win32Fault fault, int n) {
          const unsigned result = ::PingHost(Loopback(), 2000);
          if (n > 1) {
            EXPECT_EQ(result, 0u);  // each call is made once: no fault met
          } else if (std::string(call.name) == "IcmpCreateFile") {
            EXPECT_EQ(result, static_cast<unsigned>(ERROR_INVALID_HANDLE))
                << "the echo and the close on no handle fail";
          } else {
            EXPECT_EQ(result, fault.code);
          }
        });
    EXPECT_EQ(runs, static_cast<int>(call.faults.size())) << call.name;
  }
}

// The DLL's loads of the system DLLs it takes in at first use, made by the first call that
// needs one, from the system folder and through the table.
std::vector<std::pair<std::wstring, DWORD>>& Loads() {
  static std::vector<std::pair<std::wstring, DWORD>> loads;
  return loads;
}

HMODULE WINAPI RecordedLoad(LPCWSTR name, HANDLE reserved, DWORD flags) {
  Loads().emplace_back(name, flags);
  return ::LoadLibraryExW(name, reserved, flags);
}

// An approval that the host answers, for the runs that take ws2_32 in.
int Approval() {
  const std::string request = "9 approval request";
  LoopbackPeer peer({peer::Expect(static_cast<int>(request.size())), peer::Send("OK\x03\x04"),
                     peer::Expect(1), peer::ExpectClosed()});
  std::string reply(1100, kUntouched);
  const int result =
      ::DataProcess(LoopbackPeer::kAddress, peer.port(), request.c_str(), reply.data());
  EXPECT_TRUE(peer.Finish());
  return result;
}

// user32, iphlpapi and ws2_32 are taken in by the first call that needs them, each call
// looked up once, from the system folder, each found call keeping its reference for the
// process. Where one cannot be had, PingHost returns the loader's code, DataProcess fails
// as when the socket library cannot start, and a serial error goes without its box, the
// serial call's result the same; a DLL without the call is given back.
TEST(WindowsSystemDlls, TakenInAtFirstUseAndTheirAbsenceReported) {
  const unsigned char reachable = 0;
  {
    platform::win32::ForgetCallsOfSystemDlls();
    Win32Faults counting;
    counting.beneath().LoadLibraryExW = RecordedLoad;
    Loads().clear();
    EXPECT_EQ(::PingHost(Loopback(), 2000), reachable);
    EXPECT_EQ(::PingHost(Loopback(), 2000), reachable);
    EXPECT_EQ(counting.Calls({"LoadLibraryExW", "GetProcAddress", "FreeLibrary"}),
              (std::vector<std::string>{"LoadLibraryExW", "GetProcAddress", "LoadLibraryExW",
                                        "GetProcAddress", "LoadLibraryExW", "GetProcAddress"}))
        << "each ICMP call looked up once, on the first ping";
    EXPECT_EQ(counting.ledger().ModuleReferences(), 3);
    ASSERT_EQ(Loads().size(), 3u);
    for (const auto& [name, flags] : Loads()) {
      EXPECT_EQ(name, L"iphlpapi.dll");
      EXPECT_EQ(flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
    }
    Loads().clear();
    EXPECT_EQ(Approval(), 1);
    const auto loads = Loads().size();
    EXPECT_GE(loads, 8u) << "WSAStartup to WSACleanup";
    for (const auto& [name, flags] : Loads()) {
      EXPECT_EQ(name, L"ws2_32.dll");
      EXPECT_EQ(flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
    }
    EXPECT_EQ(Approval(), 1);
    EXPECT_EQ(Loads().size(), loads) << "nothing looked up again";
    EXPECT_EQ(counting.ledger().ModuleReferences(), static_cast<int>(3 + loads));
    EXPECT_TRUE(counting.ledger().Balanced());
  }
  const struct {
    const char* call;
    DWORD code;
  } absent[] = {{"LoadLibraryExW", ERROR_MOD_NOT_FOUND},
                {"GetProcAddress", ERROR_PROC_NOT_FOUND}};
  for (const auto& [call, code] : absent) {
    SCOPED_TRACE(call);
    platform::win32::ForgetCallsOfSystemDlls();
    {
      Win32Faults faults;
      faults.FailNth({call}, 1, {code});
      EXPECT_EQ(::PingHost(Loopback(), 2000), code);
      EXPECT_TRUE(faults.plannedFaultHit());
      EXPECT_EQ(faults.Calls({"IcmpSendEcho", "IcmpCloseHandle"}), std::vector<std::string>{})
          << "no ICMP handle: no echo and no close reach the system";
      EXPECT_EQ(faults.ledger().ModuleReferences(), 0)
          << "a DLL without the call is given back";
      EXPECT_TRUE(faults.ledger().Balanced());
    }
    {
      Win32Faults faults;
      faults.FailNth({call}, 1, {code});
      std::string reply(1100, kUntouched);
      EXPECT_EQ(::DataProcess(LoopbackPeer::kAddress, 9, "9 approval request", reply.data()),
                0);
      EXPECT_TRUE(faults.plannedFaultHit());
      EXPECT_TRUE(WrittenThenUntouched(reply, "Socket Start Error.", kUntouched));
      EXPECT_EQ(faults.Calls({"WSASocketA", "WSAConnect", "send", "WSACleanup"}),
                std::vector<std::string>{})
          << "no socket library: nothing else of it is called";
      EXPECT_EQ(faults.ledger().ModuleReferences(), 0);
      EXPECT_TRUE(faults.ledger().Balanced());
    }
  }
  EXPECT_EQ(::PingHost(Loopback(), 2000), reachable) << "the next ping loads it after all";
  EXPECT_EQ(Approval(), 1) << "and the next approval ws2_32";

  // OpenConnection of a port with no device shows "Port Open Error in DLL": without user32
  // it returns 0 all the same.
  platform::win32::ForgetCallsOfSystemDlls();
  {
    Win32Faults faults;
    faults.FailNth({"LoadLibraryExW"}, 1, {ERROR_MOD_NOT_FOUND});
    EXPECT_EQ(::OpenConnection(nullptr, 9, 9600, 8, "N", "1"), 0);
    EXPECT_TRUE(faults.plannedFaultHit());
    EXPECT_EQ(faults.Calls({"MessageBoxA"}), std::vector<std::string>{"MessageBoxA"});
    EXPECT_EQ(faults.ledger().ModuleReferences(), 0);
  }
  // Every DLL taken in again, so that the tests after this one see no first use.
  EXPECT_EQ(::PingHost(Loopback(), 2000), reachable);
  EXPECT_EQ(Approval(), 1);
}

}  // namespace
}  // namespace zepra::testing
