// Hosts that call from short-lived threads (a thread pool's, one thread per transaction):
// 10,000 threads that each make one call and end must leave handles and memory where they
// were (Wine's own counts: GetProcessHandleCount answers 0, so the handle values are asked
// after one by one), through ZEPRA.dll as hosts load it; through the library linked into
// this test, the ledger sees every handle the backend's calls opened given back. And no
// call keeps a record for its thread: the threading runtime made an event and a handle for
// the thread that first set up one of the backend's statics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

// win32_faults.h first: it includes winsock2.h, which must come before windows.h.
// clang-format off
#include "tests/support/win32_faults.h"
#include "tests/support/loaded_library.h"
// clang-format on
#include "tests/support/loopback_peer.h"
#include "tests/support/windows_process_counts.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

constexpr int kThreads = 10000;
constexpr int kSettlingThreads = 50;  // what loads once per process settles first
// A leak of one handle or a few bytes per thread shows as thousands here; the margins
// absorb the runtime's own first-use allocations.
constexpr int kHandleMargin = 8;
constexpr SIZE_T kMemoryMarginKib = 512;

// The exports the threads call, from the DLL or from the library linked in.
struct Exports {
  decltype(&::DataProcess) dataProcess;
  decltype(&::EDISendDataProcess) sendFile;
  decltype(&::PingHost) pingHost;
  decltype(&::ReadCommBlock) readCommBlock;
  decltype(&::CloseConnection) closeConnection;
  decltype(&::Check_LRC) checkLrc;
  decltype(&::Hcdcv) hcdcv;
  decltype(&::cryptCard) cryptCard;
};

Exports Linked() {
  return {::DataProcess,     ::EDISendDataProcess, ::PingHost, ::ReadCommBlock,
          ::CloseConnection, ::Check_LRC,          ::Hcdcv,    ::cryptCard};
}

Exports Loaded(const LoadedLibrary& dll) {
  return {dll.Get<std::remove_pointer_t<decltype(Exports::dataProcess)>>("DataProcess"),
          dll.Get<std::remove_pointer_t<decltype(Exports::sendFile)>>("EDISendDataProcess"),
          dll.Get<std::remove_pointer_t<decltype(Exports::pingHost)>>("PingHost"),
          dll.Get<std::remove_pointer_t<decltype(Exports::readCommBlock)>>("ReadCommBlock"),
          dll.Get<std::remove_pointer_t<decltype(Exports::closeConnection)>>("CloseConnection"),
          dll.Get<std::remove_pointer_t<decltype(Exports::checkLrc)>>("Check_LRC"),
          dll.Get<std::remove_pointer_t<decltype(Exports::hcdcv)>>("Hcdcv"),
          dll.Get<std::remove_pointer_t<decltype(Exports::cryptCard)>>("cryptCard")};
}

struct ThreadCall {
  const Exports* exports;
  int kind;               // which call, one of kKinds
  int port;               // a port on 127.0.0.1 that refuses every connection
  bool answered = false;  // the call gave its documented result
};
constexpr int kKinds = 8;

// One call of `kind`, with its documented result for these arguments.
bool CallOnce(const Exports& e, int kind, int port) {
  char out[1100] = {};
  switch (kind) {
    case 0:
      return e.dataProcess("127.0.0.1", port, "9", out) == 0 &&
             std::strncmp(out, "Open Socket Error.", 18) == 0;
    case 1:
      return e.sendFile("127.0.0.1", port, "HEADER0001", "missing.dat", "E  20261222", out) ==
                 0 &&
             std::strncmp(out, "Open Socket Error", 17) == 0;
    case 2:
      return e.pingHost(Loopback(), 1000) == 0;
    case 3:
      return e.readCommBlock(nullptr, out, 8, 9) == 0;  // COM9 was never opened
    case 4:
      return e.closeConnection(nullptr, 9) == 1;
    case 5:
      e.checkLrc(
          "\x02"
          "AB\x03",
          4, out);
      return static_cast<unsigned char>(out[0]) == (0x41 ^ 0x42 ^ 0x03);
    case 6:
      return e.hcdcv(1, "A", out, 1) == 0 && std::strncmp(out, "41", 2) == 0;
    default:
      return e.cryptCard(9, 0, "", out) == -1;  // a mode that is none: refused
  }
}

DWORD WINAPI RunOneCall(LPVOID argument) {
  auto* call = static_cast<ThreadCall*>(argument);
  call->answered = CallOnce(*call->exports, call->kind, call->port);
  return 0;
}

// Runs `count` threads, thread i making call i % kKinds, a few at a time (as a pool's);
// false when a thread could not start or a call did not give its result.
bool RunThreads(const Exports& exports, int count, int port) {
  constexpr int kAtOnce = 8;
  for (int first = 0; first < count; first += kAtOnce) {
    ThreadCall calls[kAtOnce];
    HANDLE threads[kAtOnce];
    const int batch = std::min(kAtOnce, count - first);
    for (int i = 0; i < batch; ++i) {
      calls[i] = {&exports, (first + i) % kKinds, port};
      threads[i] = ::CreateThread(nullptr, 0, RunOneCall, &calls[i], 0, nullptr);
      if (threads[i] == nullptr) return false;  // the ones started run on: a failure anyway
    }
    ::WaitForMultipleObjects(static_cast<DWORD>(batch), threads, TRUE, INFINITE);
    for (int i = 0; i < batch; ++i) {
      ::CloseHandle(threads[i]);
      if (!calls[i].answered) {
        ADD_FAILURE() << "call kind " << calls[i].kind << " in thread " << first + i;
        return false;
      }
    }
  }
  return true;
}

struct FirstCall {
  const Exports* exports;
  int handlesBefore = 0;
  int handlesAfter = 0;
  bool answered = false;
};

// Counts the handles of the process before and after the thread's first call.
DWORD WINAPI MakeFirstCall(LPVOID argument) {
  auto* first = static_cast<FirstCall*>(argument);
  first->handlesBefore = OpenHandleCount();
  first->answered = CallOnce(*first->exports, 4, 0) && CallOnce(*first->exports, 5, 0);
  first->handlesAfter = OpenHandleCount();
  return 0;
}

TEST(ThreadsThatComeAndGo, LeaveHandlesAndMemoryAsTheyWere) {
  const LoadedLibrary dll;
  ASSERT_TRUE(dll.loaded());
  const Exports fromDll = Loaded(dll);
  ASSERT_NE(fromDll.cryptCard, nullptr);
  const int port = LoopbackPeer::RefusingPort();

  // The DLL's first calls ever, on a thread of their own, open nothing while it lives.
  FirstCall first{&fromDll};
  const HANDLE thread = ::CreateThread(nullptr, 0, MakeFirstCall, &first, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  EXPECT_TRUE(first.answered);
  EXPECT_EQ(first.handlesAfter, first.handlesBefore) << "a record kept for the calling thread";

  ASSERT_TRUE(RunThreads(fromDll, kSettlingThreads, port));
  const int handlesBefore = OpenHandleCount();
  const SIZE_T memoryBefore = CommittedPrivateKib();
  ASSERT_TRUE(RunThreads(fromDll, kThreads, port));
  EXPECT_LE(OpenHandleCount(), handlesBefore + kHandleMargin);
  EXPECT_LE(CommittedPrivateKib(), memoryBefore + kMemoryMarginKib);
}

// The same calls through the library linked in, with the ledger counting: every socket,
// ICMP handle and start of the socket library that the threads' calls made was given back,
// and the process holds no more handles than before. (Its memory is not measured: the
// ledger's record of calls grows with them.)
TEST(ThreadsThatComeAndGo, GiveBackEveryHandleTheBackendOpened) {
  constexpr int kLinkedThreads = 1000;
  const Exports linked = Linked();
  const int port = LoopbackPeer::RefusingPort();
  ASSERT_TRUE(RunThreads(linked, kSettlingThreads, port));
  const int handlesBefore = OpenHandleCount();
  Win32Faults counting;
  ASSERT_TRUE(RunThreads(linked, kLinkedThreads, port));
  EXPECT_TRUE(counting.ledger().Balanced());
  EXPECT_EQ(counting.ledger().opened, kLinkedThreads / kKinds * 3)
      << "one socket for each approval and each file send, one ICMP handle for each ping";
  EXPECT_LE(OpenHandleCount(), handlesBefore + kHandleMargin);
}

}  // namespace
}  // namespace zepra::testing
