// The system's side of zepra doctor: what both systems share. The per-system calls
// (doctor_system_calls.h) and LoadedLibraryFile / TraceSetting are in doctor_system_posix.cpp
// and doctor_system_win32.cpp.
#include "tools/zepra_cli/doctor_system.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "tools/common/tcp.h"
#include "tools/zepra_cli/doctor_system_calls.h"

namespace zepra::tools::cli {

// Bounds a TCP connect in time and tries whether a file can be appended to, in terms that hold on
// both systems. ConnectWithin starts the socket library, parses the address, then times
// ConnectOnce and turns its code into words. AppendProblem opens the file for real, since only
// that shows what the system permits.
ConnectResult ConnectWithin(const std::string& address, int port, int timeoutMs) {
  ConnectResult result;
  if (!StartNetworking()) {
    result.error = "the socket library did not start";
    return result;
  }
  const std::optional<std::uint32_t> ipv4 = Ipv4Value(address);
  if (!ipv4) {
    result.error = "not a dotted IPv4 address";
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const ConnectAttempt attempt = ConnectOnce(*ipv4, port, timeoutMs);
  // No connect took place, so `milliseconds` stays 0 and only the reason is passed on.
  if (!attempt.setupError.empty()) {
    result.error = attempt.setupError;
    return result;
  }
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
  result.timedOut = attempt.timedOut;
  if (attempt.timedOut) {
    result.error = "no answer within " + std::to_string(timeoutMs) + " ms";
  } else if (attempt.code != 0) {
    result.error = ConnectError(attempt.code);
  } else {
    result.connected = true;
  }
  return result;
}

std::string AppendProblem(const std::string& utf8Path) {
  const std::filesystem::path path = SystemPath(utf8Path);
  std::error_code error;
  // Noted before the open, because opening for append creates a missing file and the answer would
  // then be yes in either case.
  const bool existed = std::filesystem::exists(path, error);
  if (std::filesystem::is_directory(path, error)) return "it is a folder, not a file";
  std::FILE* file = OpenForAppend(path);
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  // Removes only a file that this test created; the error_code overload keeps a failed removal
  // from throwing.
  if (!existed) std::filesystem::remove(path, error);
  return {};
}

}  // namespace zepra::tools::cli
