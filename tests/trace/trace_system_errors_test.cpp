// A failed call of the real backend, as the trace shows it: the Windows code the library
// reports, and on POSIX beside it the system's own errno, by number and name.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "tools/common/tcp.h"
#include "trace/trace_switch.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TraceSystemErrors, StandBesideTheWindowsCode) {
  const std::string path = ::testing::TempDir() + "zepra_trace_system_errors.log";
  std::remove(path.c_str());
  const std::uint16_t refusing = tools::RefusingLoopbackPort();
  ASSERT_NE(refusing, 0);
  trace::TraceToFile(path.c_str(), {platform::TraceOutput(), platform::System()});
  std::string buffer(1100, '\0');
  EXPECT_EQ(DataProcess("127.0.0.1", refusing, "1200 REQUEST", buffer.data()), 0);
  trace::StopTracing();
  const std::string text = FileText(path);
  std::remove(path.c_str());
#if defined(_WIN32)
  const std::string refused = "error 10061 (WSAECONNREFUSED)\n";
  EXPECT_EQ(text.find("system error"), std::string::npos) << text;
#else
  const std::string refused =
      "error 10061 (WSAECONNREFUSED), system error 111 (ECONNREFUSED)\n";
#endif
  EXPECT_NE(
      text.find("failed connect to 127.0.0.1:" + std::to_string(refusing) + ": " + refused),
      std::string::npos)
      << text;
#if !defined(_WIN32)
  // The repeat of the same failure is counted under the Windows code alone. (Windows
  // Sockets fails the second connect on the same socket with another code.)
  EXPECT_NE(text.find("the same failure 1 more time (connect, error 10061)\n"),
            std::string::npos)
      << text;
#endif
}

}  // namespace
}  // namespace zepra::testing
