// zepra doctor's calls on Windows: the module's file name, select for the bounded connect,
// UTF-16 for the environment and paths.
#include <winsock2.h>
// ws2tcpip.h and windows.h build on winsock2.h.
#include <windows.h>
#include <ws2tcpip.h>

#include <cstdlib>

#include "tools/zepra_cli/doctor_system.h"
#include "tools/zepra_cli/doctor_system_calls.h"
#include "tools/zepra_cli/system_text_win32.h"

namespace zepra::tools::cli {

// Answers the doctor's system questions with Windows calls. Text crosses to UTF-16 at this edge:
// paths and the environment go through the wide functions, and the callers see UTF-8. ConnectOnce
// makes the socket non-blocking and lets select bound the wait, then closes it whatever the
// result.
std::string LoadedLibraryFile() {
  const HMODULE module = GetModuleHandleW(L"ZEPRA.dll");
  if (module == nullptr) return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 4);
  // A length equal to the buffer size means that the path was cut off, so it is treated as unknown
  // rather than shown in part.
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return Utf8FromWide(path);
}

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

ConnectAttempt ConnectOnce(std::uint32_t address, int port, int timeoutMs) {
  ConnectAttempt attempt;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<unsigned short>(port));
  peer.sin_addr.s_addr = htonl(address);
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    attempt.setupError = ConnectError(WSAGetLastError());
    return attempt;
  }
  u_long nonBlocking = 1;
  // Has to come before the connect: on a blocking socket, connect itself would wait for as long as
  // the system likes and `timeoutMs` would have no effect.
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    attempt.code = WSAGetLastError();
    // WSAEWOULDBLOCK is how Windows says that a non-blocking connect is under way; any other code
    // is final.
    if (attempt.code == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(socket, &writable);
      // Windows reports a failed connect in the exception set and not as writable. Without this
      // set a refused connect would use up the whole limit and look like a timeout.
      FD_SET(socket, &failed);
      // Splits the limit into seconds and microseconds: 3500 ms is 3 s and 500000 us. The first
      // argument of select below is ignored on Windows.
      timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
      const int ready = select(0, nullptr, &writable, &failed, &limit);
      attempt.code = 0;
      if (ready == 0) {
        attempt.timedOut = true;
      } else {
        int size = sizeof attempt.code;
        // SO_ERROR is 0 when the connect succeeded and holds its error when it failed.
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&attempt.code), &size);
      }
    }
  }
  closesocket(socket);
  return attempt;
}

std::optional<std::string> TraceSetting() {
  // Read as UTF-16, so that a path with characters outside the process's code page arrives whole.
  const wchar_t* value = _wgetenv(L"ZEPRA_TRACE");
  if (value == nullptr || value[0] == L'\0') return std::nullopt;
  return Utf8FromWide(value);
}

std::string PortNamingAdvice(int) { return {}; }

std::filesystem::path SystemPath(const std::string& utf8Path) {
  return std::filesystem::path(WideFromUtf8(utf8Path));
}

std::FILE* OpenForAppend(const std::filesystem::path& path) {
  return _wfopen(path.c_str(), L"ab");
}

}  // namespace zepra::tools::cli
