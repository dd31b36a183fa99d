// Windows backend of the host link's sockets: Windows Sockets 2, called as the link needs.
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

class Win32SocketApi final : public SocketApi {
 public:
  bool StartLibrary() override {
    WSADATA description;  // filled by the library, not read
    const int result = InstalledWin32Calls().WSAStartup(MAKEWORD(2, 0), &description);
    // WSAStartup returns its code instead of setting it: kept where LastError finds it.
    if (result != 0) InstalledWin32Calls().SetLastError(static_cast<DWORD>(result));
    return result == 0;
  }

  void StopLibrary() override { InstalledWin32Calls().WSACleanup(); }

  SocketHandle OpenStream() override {
    const SOCKET socket = InstalledWin32Calls().WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0,
                                                           WSA_FLAG_OVERLAPPED);
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
  }

  std::uint32_t ParseIpv4(const char* text) override {
    return text != nullptr ? InstalledWin32Calls().inet_addr(text) : kNoIpv4Address;
  }

  bool Connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) override {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = InstalledWin32Calls().htons(port);
    host.sin_addr.s_addr = address;
    return InstalledWin32Calls().WSAConnect(
               static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&host),
               sizeof host, nullptr, nullptr, nullptr, nullptr) != SOCKET_ERROR;
  }

  int Send(SocketHandle socket, const void* data, int count) override {
    const int sent = InstalledWin32Calls().send(static_cast<SOCKET>(socket),
                                                static_cast<const char*>(data), count, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
  }

  bool SetReceiveLimit(SocketHandle socket, std::uint32_t milliseconds) override {
    const DWORD limit = milliseconds;
    return InstalledWin32Calls().setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET,
                                            SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                                            sizeof limit) == 0;
  }

  int Receive(SocketHandle socket, void* buffer, int count) override {
    const int received = InstalledWin32Calls().recv(static_cast<SOCKET>(socket),
                                                    static_cast<char*>(buffer), count, 0);
    return received == SOCKET_ERROR ? -1 : received;
  }

  // FD_ZERO and FD_SET are macros; FD_ISSET's call, __WSAFDIsSet, goes through the table.
  int WaitReadableMs(SocketHandle socket, std::uint32_t milliseconds) override {
    timeval limit{static_cast<long>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000};
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(socket), &readable);
    const int ready = InstalledWin32Calls().select(0, &readable, nullptr, nullptr, &limit);
    if (ready > 0 && !InstalledWin32Calls().WSAFDIsSet(static_cast<SOCKET>(socket), &readable))
      return 0;
    return ready;
  }

  bool SetLinger(SocketHandle socket, bool on, std::uint16_t seconds) override {
    const linger setting{static_cast<u_short>(on ? 1 : 0), seconds};
    return InstalledWin32Calls().setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_LINGER,
                                            reinterpret_cast<const char*>(&setting),
                                            sizeof setting) == 0;
  }

  void Close(SocketHandle socket) override {
    InstalledWin32Calls().closesocket(static_cast<SOCKET>(socket));
  }

  ErrorCode LastError() override {
    return static_cast<ErrorCode>(InstalledWin32Calls().WSAGetLastError());
  }
};

constinit Win32SocketApi api;  // not a function's static: see system_win32.cpp

}  // namespace

SocketApi& Win32Sockets() { return api; }

}  // namespace zepra::platform::win32
