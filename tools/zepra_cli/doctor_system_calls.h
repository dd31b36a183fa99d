// The calls of zepra doctor that differ per system, under doctor_system.cpp. Carried out in
// doctor_system_posix.cpp and doctor_system_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zepra::tools::cli {

// What one bounded TCP connect came to: `code` is the system's error (0 when connected);
// `setupError` is set when no connect could be made at all.
struct ConnectAttempt {
  int code = 0;
  bool timedOut = false;
  std::string setupError;
};

// A non-blocking connect to the IPv4 `address` (host order), waited for at most
// `timeoutMs`, and closed again at once.
ConnectAttempt ConnectOnce(std::uint32_t address, int port, int timeoutMs);

// The system's words for a connect's error code.
std::string ConnectError(int code);

// `utf8Path` as the system's path, and the file opened for appending as the trace opens it
// (nullptr with errno set when it cannot be).
std::filesystem::path SystemPath(const std::string& utf8Path);
std::FILE* OpenForAppend(const std::filesystem::path& path);

}  // namespace zepra::tools::cli
