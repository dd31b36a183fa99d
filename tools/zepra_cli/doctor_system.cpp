// The system's side of zepra doctor, on POSIX and Windows.
#include "tools/zepra_cli/doctor_system.h"

#if defined(_WIN32)
#include <winsock2.h>
// ws2tcpip.h and windows.h build on winsock2.h.
#include <windows.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/common/tcp.h"
#include "tools/zepra_cli/system_text.h"

namespace zepra::tools::cli {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

#if defined(_WIN32)
std::string ConnectError(int code) {
  switch (code) {
    case WSAECONNREFUSED:
      return "connection refused (WSAECONNREFUSED)";
    case WSAENETUNREACH:
      return "network unreachable (WSAENETUNREACH)";
    case WSAEHOSTUNREACH:
      return "host unreachable (WSAEHOSTUNREACH)";
    case WSAETIMEDOUT:
      return "timed out (WSAETIMEDOUT)";
    default:
      return "Windows Sockets error " + std::to_string(code);
  }
}
#else
std::string ConnectError(int code) {
  const char* name = strerrorname_np(code);
  return std::string(std::strerror(code)) + " (" + (name != nullptr ? name : "errno") + " " +
         std::to_string(code) + ")";
}
#endif

}  // namespace

std::string LoadedLibraryFile() {
#if defined(_WIN32)
  const HMODULE module = GetModuleHandleW(L"ZEPRA.dll");
  if (module == nullptr) return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return Utf8FromWide(path);
#else
  // The definition the dynamic linker bound, not a stub of this program's own.
  void* const function = dlsym(RTLD_DEFAULT, "DataProcess");
  Dl_info info{};
  if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : resolved.string();
#endif
}

ConnectResult ConnectWithin(const std::string& address, int port, int timeoutMs) {
  ConnectResult result;
  if (!StartNetworking()) {
    result.error = "the socket library did not start";
    return result;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<unsigned short>(port));
  if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    result.error = "not a dotted IPv4 address";
    return result;
  }
  const Clock::time_point start = Clock::now();
#if defined(_WIN32)
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    result.error = ConnectError(WSAGetLastError());
    return result;
  }
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  int code = 0;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(socket, &writable);
      FD_SET(socket, &failed);
      timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
      const int ready = select(0, nullptr, &writable, &failed, &limit);
      code = 0;
      if (ready == 0) {
        result.timedOut = true;
      } else {
        int size = sizeof code;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size);
      }
    }
  }
  closesocket(socket);
#else
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) {
    result.error = ConnectError(errno);
    return result;
  }
  int code = 0;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    code = errno;
    if (code == EINPROGRESS) {
      pollfd waited{socket, POLLOUT, 0};
      int ready;
      do {
        const int left = timeoutMs - static_cast<int>(MillisecondsSince(start));
        ready = poll(&waited, 1, left > 0 ? left : 0);
      } while (ready < 0 && errno == EINTR);
      code = 0;
      if (ready == 0) {
        result.timedOut = true;
      } else {
        socklen_t size = sizeof code;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &size);
      }
    }
  }
  close(socket);
#endif
  result.milliseconds = MillisecondsSince(start);
  if (result.timedOut) {
    result.error = "no answer within " + std::to_string(timeoutMs) + " ms";
  } else if (code != 0) {
    result.error = ConnectError(code);
  } else {
    result.connected = true;
  }
  return result;
}

std::optional<std::string> TraceSetting() {
#if defined(_WIN32)
  const wchar_t* value = _wgetenv(L"ZEPRA_TRACE");
  if (value == nullptr || value[0] == L'\0') return std::nullopt;
  return Utf8FromWide(value);
#else
  const char* value = std::getenv("ZEPRA_TRACE");
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
#endif
}

std::string AppendProblem(const std::string& utf8Path) {
#if defined(_WIN32)
  const std::filesystem::path path(WideFromUtf8(utf8Path));
#else
  const std::filesystem::path path(utf8Path);
#endif
  std::error_code error;
  const bool existed = std::filesystem::exists(path, error);
  if (std::filesystem::is_directory(path, error)) return "it is a folder, not a file";
#if defined(_WIN32)
  std::FILE* file = _wfopen(path.c_str(), L"ab");
#else
  std::FILE* file = std::fopen(path.c_str(), "ab");
#endif
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  if (!existed) std::filesystem::remove(path, error);
  return {};
}

}  // namespace zepra::tools::cli
