// zepra doctor's calls on POSIX: dladdr for the library's file, poll for the bounded connect.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/zepra_cli/doctor_system.h"
#include "tools/zepra_cli/doctor_system_calls.h"

namespace zepra::tools::cli {

// Answers the doctor's system questions with POSIX calls. The library's file is found from the
// address of its DataProcess function, and symbolic links are resolved to the real file where
// possible. ConnectOnce starts a non-blocking connect and lets poll bound the wait, so its caller
// gets an error code or a timeout and never an open socket.
std::string LoadedLibraryFile() {
  // The definition the dynamic linker bound, not a stub of this program's own.
  void* const function = dlsym(RTLD_DEFAULT, "DataProcess");
  Dl_info info{};
  if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : resolved.string();
}

std::string ConnectError(int code) {
  // strerrorname_np gives null for a code it does not know, hence the fallback word. On Linux a
  // refused connect reads "Connection refused (ECONNREFUSED 111)".
  const char* name = strerrorname_np(code);
  return std::string(std::strerror(code)) + " (" + (name != nullptr ? name : "errno") + " " +
         std::to_string(code) + ")";
}

ConnectAttempt ConnectOnce(std::uint32_t address, int port, int timeoutMs) {
  ConnectAttempt attempt;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<unsigned short>(port));
  peer.sin_addr.s_addr = htonl(address);
  const auto start = std::chrono::steady_clock::now();
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) {
    attempt.setupError = ConnectError(errno);
    return attempt;
  }
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    attempt.code = errno;
    // EINPROGRESS is the normal start of a non-blocking connect and not a failure. Any other code
    // is final and is returned as it is.
    if (attempt.code == EINPROGRESS) {
      pollfd waited{socket, POLLOUT, 0};
      int ready;
      // A signal can interrupt poll, so the time left is worked out anew on each round: with 3000
      // ms allowed and 1200 spent, the next wait is 1800. Starting over with the full limit could
      // stretch the wait without end.
      do {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        const long long left = timeoutMs - spent;
        // A negative timeout would make poll wait for ever, so a used-up limit becomes 0, which
        // only looks once.
        ready = poll(&waited, 1, left > 0 ? static_cast<int>(left) : 0);
      } while (ready < 0 && errno == EINTR);
      attempt.code = 0;
      if (ready == 0) {
        attempt.timedOut = true;
      } else {
        socklen_t size = sizeof attempt.code;
        // A writable socket says only that the connect has ended. SO_ERROR tells how: 0 when
        // connected, else the error.
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &attempt.code, &size);
      }
    }
  }
  close(socket);
  return attempt;
}

std::optional<std::string> TraceSetting() {
  const char* value = std::getenv("ZEPRA_TRACE");
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

std::string PortNamingAdvice(int port) {
  // COM ports count from 1 and ttyS devices from 0: COM3 is ZEPRA_COM3, by default /dev/ttyS2.
  return "; the library takes COM" + std::to_string(port) + " from ZEPRA_COM" +
         std::to_string(port) + " (default /dev/ttyS" + std::to_string(port - 1) + ")";
}

std::filesystem::path SystemPath(const std::string& utf8Path) { return utf8Path; }

std::FILE* OpenForAppend(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "ab");
}

}  // namespace zepra::tools::cli
