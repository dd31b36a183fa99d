// A terminal on a COM port of its own (Windows, under Wine the other end of a linked pair).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "tests/support/terminal_peer.h"

namespace zepra::testing {
namespace {

// Plays the terminal over a Win32 serial handle. OpenTerminalPeer opens and configures the port
// whose number the environment gives, then hands the handle to a ComTerminal, which owns it and
// closes it when destroyed. The short read timeout set at opening lets Receive poll against its
// own deadline, while WaitDelivered watches the driver's output queue.
class ComTerminal final : public TerminalPeer {
 public:
  explicit ComTerminal(HANDLE port) : port_(port) {}
  ~ComTerminal() override { ::CloseHandle(port_); }
  ComTerminal(const ComTerminal&) = delete;
  ComTerminal& operator=(const ComTerminal&) = delete;

  bool Send(const std::vector<unsigned char>& bytes) override {
    DWORD written = 0;
    return ::WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) != FALSE &&
           written == bytes.size();
  }

  // A result shorter than `count` means the time ran out or a read failed. The deadline is looked
  // at between reads only, so a silent line can overrun it by about one read timeout.
  std::vector<unsigned char> Receive(std::size_t count, int timeoutMs) override {
    std::vector<unsigned char> bytes;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < count && Clock::now() < deadline) {
      unsigned char chunk[256];
      DWORD got = 0;
      // Asks only for what is still missing, so later bytes stay queued for the next call: of 300
      // wanted, 256 read leaves 44. The parentheses keep the min macro of windows.h from
      // expanding.
      const DWORD want = static_cast<DWORD>((std::min)(sizeof chunk, count - bytes.size()));
      if (::ReadFile(port_, chunk, want, &got, nullptr) == FALSE) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

  bool WaitDelivered(std::size_t, int timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (::ClearCommError(port_, &errors, &status) == FALSE) return false;
      // Looked at before the deadline, so an empty queue succeeds even with a timeout of 0.
      if (status.cbOutQue == 0) break;
      if (Clock::now() >= deadline) return false;
      ::Sleep(1);
    }
    ::Sleep(50);  // the relay between the two ports
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  HANDLE port_;
};

}  // namespace

std::unique_ptr<TerminalPeer> OpenTerminalPeer(int, std::string* problem) {
  const char* number = std::getenv("ZEPRA_TEST_PEER_COM");
  if (number == nullptr) {
    *problem = "ZEPRA_TEST_PEER_COM is not set: run through scripts/wine-serial-pair";
    return nullptr;
  }
  const std::string name = std::string("\\\\.\\COM") + number;
  const HANDLE port = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    *problem = "cannot open " + name;
    return nullptr;
  }
  DCB dcb{};
  // GetCommState needs the length set beforehand; the fields not assigned below keep the values it
  // reads.
  dcb.DCBlength = sizeof dcb;
  ::GetCommState(port, &dcb);
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutX = dcb.fInX = FALSE;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
  ::SetCommState(port, &dcb);
  // A read returns as soon as a byte is there, or after 100 ms without one.
  COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 100, 0, 1000};
  ::SetCommTimeouts(port, &timeouts);
  ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return std::make_unique<ComTerminal>(port);
}

}  // namespace zepra::testing
