// Faults the real Windows backend from below: every call of its table
// (platform/win32/win32_calls.h) is counted, the n-th call of the chosen names fails with
// the chosen code, and a ledger keeps the handles, sockets and events that the backend
// opened and closed (Wine's GetProcessHandleCount answers 0, so the table counts them).
//
// Windows only. A sweep runs a scenario with call 1, 2, 3, ... of the names failed by each
// code in turn, until a run meets no planned fault; every run must balance the ledger.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_calls.h"

namespace zepra::testing {

// How the planned call fails. At once: its failure value, with `code` left for
// GetLastError (WSAGetLastError for a socket call; WSAStartup returns it). afterPending:
// an overlapped ReadFile, WriteFile or WaitCommEvent reports ERROR_IO_PENDING instead,
// its event is set, and the GetOverlappedResult of that operation then fails with `code`
// (one without an OVERLAPPED fails at once).
struct Win32Fault {
  DWORD code = 0;
  bool afterPending = false;
};

// What the backend holds open, by what opened it: CreateFileA, CreateFileW and ReOpenFile
// (files and devices), CreateEventA, IcmpCreateFile, WSASocketA, and the starts of the
// socket library (WSAStartup) that no WSACleanup has ended.
struct HandleLedger {
  std::map<ULONG_PTR, std::string> open;  // value -> the call that opened it
  int socketLibraryStarts = 0;
  std::vector<std::string> strays;  // closes of what was not open, and why
  int opened = 0;                   // everything opened so far
  // The references the backend holds to each module it loaded (LoadLibraryExW less
  // FreeLibrary). A system DLL taken in at first use keeps one per call found, for the
  // process, so these are not part of Balanced(); a free of what was not loaded is a stray.
  std::map<ULONG_PTR, int> moduleReferences;
  int ModuleReferences() const;  // all of them

  ::testing::AssertionResult Balanced() const;
};

class Win32Faults {
 public:
  // Installs the counting table over the table in force, which stays beneath it; nothing
  // fails until FailNth. Puts the table back as it was when it goes.
  Win32Faults();
  ~Win32Faults();
  Win32Faults(const Win32Faults&) = delete;
  Win32Faults& operator=(const Win32Faults&) = delete;

  // The calls beneath the counting: the real ones unless a test (or the comm-driver
  // model) replaces entries here, before the calls they should take.
  platform::win32::Win32Calls& beneath();

  // Fails the `number`-th call (1-based) counted over `names` (the table's member names:
  // "ReadFile", "send", "IcmpSendEcho", ...) as `fault` says. Other calls go on beneath.
  void FailNth(std::vector<std::string> names, int number, Win32Fault fault);

  bool plannedFaultHit() const;
  // The names of the calls counted so far, in order (the last-error calls, the clock and
  // the lock are not counted), and those of them among `names`.
  std::vector<std::string> Calls() const;
  std::vector<std::string> Calls(const std::vector<std::string>& names) const;
  HandleLedger ledger() const;

 private:
  platform::win32::ScopedWin32Calls installed_;
};

// Runs `scenario(fault, number)` for each fault of `faults` with the number-th call of
// `names` failed, number 1, 2, ... until a run meets no planned fault. The Win32Faults is
// installed and armed; the scenario may replace calls beneath it first (they are counted
// from there). Each run must balance the ledger. Returns the number of faulted runs.
int SweepWin32Faults(const std::vector<std::string>& names,
                     const std::vector<Win32Fault>& faults,
                     const std::function<void(Win32Faults&, Win32Fault, int number)>& scenario,
                     int limit = 300);

}  // namespace zepra::testing
