// The calls of the soak test: each export with a success and with the failures that end
// at once (a host that closes, refuses the connection, NAKs four times, sends bad checks,
// answers FT09 or FR09, a missing file, a port number outside 1 to 10), each case checking
// its own result.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zepra::soak {

struct SoakCase {
  const char* name;
  int calls;  // exported calls it makes
  std::function<::testing::AssertionResult()> run;
};

// Against the loopback hosts (approval, framed, settlement), the settlement files in
// `directory`: the file to send, written here once, and the received ones, removed again
// by each case.
std::vector<SoakCase> HostCases(const std::string& directory);
// Removes the file to send that HostCases wrote into `directory`.
void RemoveHostFiles(const std::string& directory);

// The compute exports, and the serial exports given a port number that has no slot.
std::vector<SoakCase> LocalCases();

// A whole conversation with a terminal on the pseudo-terminal of port 3 (set up by the
// caller): open, a message each way with its ACK, a block read with nothing waiting, close.
SoakCase TerminalCase();

}  // namespace zepra::soak
