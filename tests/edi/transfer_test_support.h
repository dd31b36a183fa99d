// What the file-transfer tests share: the caller's arguments, a temporary settlement file,
// the fake platform with files, and reading the fields of a message.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fake_files.h"
#include "tests/support/fake_sockets.h"
#include "tests/support/fake_system.h"

namespace zepra::testing {

inline constexpr char kHeaderPrefix[] = "ZEPRA12345";   // the first 10 bytes are sent
inline constexpr char kTransferSpec[] = "E..20261222";  // kind E, bytes 3 to 10 "20261222"
inline constexpr int kResultArea = 600;

// Bytes `width` from `offset` of a message.
inline std::string Field(const std::string& message, int offset, int width) {
  return message.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
}

// A result buffer filled with '#', so that a test sees every byte written.
inline std::string ResultArea() { return std::string(kResultArea, '#'); }

// The text written to a ResultArea: everything before the first untouched '#'.
inline std::string WrittenText(const std::string& area) {
  return area.substr(0, area.find('#'));
}

// A settlement file of this test's own in the temporary directory, removed afterwards.
class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;  // parameterised names hold a slash
    path_ = ::testing::TempDir() + "zepra_edi_" + name + ".dat";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void WriteFile(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool FileExists() const { return std::ifstream(path_, std::ios::binary).good(); }

  std::string path_;
};

// System, sockets and files faked on one call record, installed for the object's lifetime.
class FakeTransferPlatform {
 public:
  explicit FakeTransferPlatform(FakeCalls& calls)
      : system(calls),
        sockets(calls),
        files(calls),
        scope_({.system = &system, .sockets = &sockets, .files = &files}) {}

  // Every socket closed, the socket library stopped as often as started, every file closed.
  ::testing::AssertionResult AllReleased() const {
    if (files.openFiles() != 0) {
      return ::testing::AssertionFailure() << files.openFiles() << " file(s) left open";
    }
    return sockets.Balanced();
  }

  // What the library sent, as whole 1024-byte messages.
  std::vector<std::string> SentMessages() const {
    const std::string bytes = sockets.SentBytes();
    std::vector<std::string> messages;
    for (std::size_t at = 0; at + 1024 <= bytes.size(); at += 1024) {
      messages.push_back(bytes.substr(at, 1024));
    }
    return messages;
  }

  FakeSystem system;
  FakeSockets sockets;
  FakeFiles files;

 private:
  platform::ScopedPlatform scope_;
};

}  // namespace zepra::testing
