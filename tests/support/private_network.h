// A network of the test's own, for tests that change the network under the library: a new
// network namespace with its loopback up, where nftables may drop what the test chooses
// without touching the machine's own loopback or any other test.
//
// The namespace belongs to a thread made for the test, and to the threads and processes
// that thread starts (a loopback peer's thread, nft); it goes away with them. Making one
// needs root (CAP_SYS_ADMIN); the rules need nft (Debian's nftables, in scripts/setup).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zepra::testing {

// Why no private network can be had here, for GTEST_SKIP; empty when one can.
std::string PrivateNetworkUnavailable();

// Runs `body` on a new thread in a new network namespace (loopback up) and waits for it.
// A namespace that cannot be made fails the test and does not run `body`.
void RunInPrivateNetwork(const std::function<void()>& body);

// Adds `rule` (nft's words, such as "tcp dport 9 drop") to the output chain of the tests'
// own table, in the namespace of the calling thread; nft runs for at most 10 s.
::testing::AssertionResult AddOutputRule(const std::string& rule);
// Takes every rule of that chain out again.
::testing::AssertionResult LiftOutputRules();

}  // namespace zepra::testing
