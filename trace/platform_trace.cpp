// The tracing layer for sockets, ICMP and files, and the layer as a whole.
#include "trace/platform_trace.h"

#include <cstring>

#include "trace/trace_switch.h"
#include "trace/traced_serial.h"

namespace zepra::trace {
namespace {

constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;  // what inet_addr gives for a bad text

// Builds the failure line in three steps: BeginFailure puts the head and the call, the text
// follows in quotes if there is one, and EndFailure adds the code and writes. Quoted masks card
// data and decodes Korean before showing the text. For "a.txt" and code 2 the line reads: failed
// open for reading "a.txt": error 2, then the code's name if ErrorName has one.
void TextFailure(const char* call, const char* text, std::uint32_t code) {
  TraceLine line;
  if (!BeginFailure(line, call)) return;
  if (text != nullptr) {
    line.Plain(" ").Quoted(text, std::strlen(text), TextCode::kCp949);
  }
  EndFailure(line, call, code);
}

}  // namespace

// The code comes in as an argument, so the caller's LastError() is read before this line's
// allocation and clock call can disturb it.
void Failure(const char* call, std::uint32_t code) { TextFailure(call, nullptr, code); }

namespace {

class TracedSockets final : public platform::SocketApi {
 public:
  bool StartLibrary() override {
    if (Inner().StartLibrary()) return true;
    Failure("WSAStartup", Inner().LastError());
    return false;
  }
  void StopLibrary() override { Inner().StopLibrary(); }

  platform::SocketHandle OpenStream() override {
    const platform::SocketHandle socket = Inner().OpenStream();
    if (socket == platform::kNoSocket) Failure("WSASocket", Inner().LastError());
    return socket;
  }

  std::uint32_t ParseIpv4(const char* text) override {
    const std::uint32_t address = Inner().ParseIpv4(text);
    // The null test must come first, since strcmp may not be given a null pointer. The broadcast
    // address in its usual spelling passes without a line.
    if (address == kNoAddress &&
        (text == nullptr || std::strcmp(text, "255.255.255.255") != 0)) {
      // This line carries no error code and is written without a repeat key, so it is not counted
      // as a repeat and it ends a run of equal failures.
      TraceLine line;
      if (line.Start()) {
        line.Plain("no dotted IPv4 address: ");
        if (text != nullptr) line.Quoted(text, std::strlen(text), TextCode::kCp949);
        line.Plain(" (the connection will fail)").Write();
      }
    }
    return address;
  }

  // Before each wait for the host the lines made so far are written (WritePendingLines):
  // such a wait may be long, and the write falls where the library has nothing else to do.
  // The connection's own wait (bounded, kConnectLimitMs) is not one: the lines before it
  // go with the first message, or with the failure, which costs a loopback approval a
  // tenth less than a write of its own.
  bool Connect(platform::SocketHandle socket, std::uint32_t address,
               std::uint16_t port) override {
    if (Inner().Connect(socket, address, port)) return true;
    // The code is taken before the line is started, because Start allocates memory and reads the
    // clock, and either may change the last error.
    const platform::ErrorCode code = Inner().LastError();
    TraceLine line;
    if (BeginFailure(line, "connect")) {
      line.Plain(" to ").Ipv4(address).Plain(":").Decimal(port);
      EndFailure(line, "connect", code);
    }
    return false;
  }

  // Tells a failed send (negative) from a short one. A short send has no error code, so it gets
  // its own line, such as "send took 600 of 1024 bytes", and the caller still receives 600 and has
  // to deal with the rest.
  int Send(platform::SocketHandle socket, const void* data, int count) override {
    const int sent = Inner().Send(socket, data, count);
    if (sent < 0) {
      Failure("send", Inner().LastError());
    } else if (sent != count) {
      TraceLine line;
      if (line.Start()) {
        line.Plain("send took ").Decimal(sent).Plain(" of ").Decimal(count).Plain(" bytes");
        line.Write();
      }
    }
    return sent;
  }

  bool SetReceiveLimit(platform::SocketHandle socket, std::uint32_t milliseconds) override {
    if (Inner().SetReceiveLimit(socket, milliseconds)) return true;
    Failure("setsockopt SO_RCVTIMEO", Inner().LastError());
    return false;
  }

  // A read of 0 (the host has closed the connection) or one that ran out of time ends a
  // wait or a receive, which the host session traces itself. A receive is where the
  // library waits for the host.
  int Receive(platform::SocketHandle socket, void* buffer, int count) override {
    WritePendingLines();
    const int got = Inner().Receive(socket, buffer, count);
    if (got < 0 && Inner().LastError() != platform::kWsaTimedOut) {
      Failure("recv", Inner().LastError());
    }
    return got;
  }

  int WaitReadableMs(platform::SocketHandle socket, std::uint32_t milliseconds) override {
    // A time-out here ends a wait or a receive, which the host session traces itself.
    WritePendingLines();
    const int ready = Inner().WaitReadableMs(socket, milliseconds);
    if (ready < 0) Failure("select", Inner().LastError());
    return ready;
  }

  bool SetLinger(platform::SocketHandle socket, bool on, std::uint16_t seconds) override {
    if (Inner().SetLinger(socket, on, seconds)) return true;
    Failure("setsockopt SO_LINGER", Inner().LastError());
    return false;
  }

  void Close(platform::SocketHandle socket) override { Inner().Close(socket); }
  platform::ErrorCode LastError() override { return Inner().LastError(); }

 private:
  static platform::SocketApi& Inner() { return platform::SocketsBeneathLayer(); }
};

class TracedIcmp final : public platform::IcmpApi {
 public:
  platform::IcmpHandle Open() override {
    const platform::IcmpHandle handle = Inner().Open();
    if (handle == platform::kNoIcmpHandle) Failure("IcmpCreateFile", Inner().LastError());
    return handle;
  }

  std::uint32_t SendEcho(platform::IcmpHandle handle, std::uint32_t address, void* replyArea,
                         std::uint32_t replySize, std::uint32_t timeoutMs) override {
    WritePendingLines();
    const std::uint32_t replies =
        Inner().SendEcho(handle, address, replyArea, replySize, timeoutMs);
    if (replies == 0) {
      const platform::ErrorCode code = Inner().LastError();
      TraceLine line;
      if (BeginFailure(line, "IcmpSendEcho")) {
        line.Plain(" to ").Ipv4(address).Plain(" within ").Decimal(timeoutMs).Plain(" ms");
        EndFailure(line, "IcmpSendEcho", code);
      }
    }
    return replies;
  }

  bool Close(platform::IcmpHandle handle) override {
    if (Inner().Close(handle)) return true;
    Failure("IcmpCloseHandle", Inner().LastError());
    return false;
  }

  platform::ErrorCode LastError() override { return Inner().LastError(); }

 private:
  static platform::IcmpApi& Inner() { return platform::IcmpBeneathLayer(); }
};

class TracedFiles final : public platform::FileApi {
 public:
  platform::FileHandle OpenForReading(const char* path) override {
    const platform::FileHandle file = Inner().OpenForReading(path);
    if (file == platform::kNoFile) TextFailure("open for reading", path, Inner().LastError());
    return file;
  }
  platform::FileHandle OpenForAppending(const char* path) override {
    const platform::FileHandle file = Inner().OpenForAppending(path);
    if (file == platform::kNoFile) TextFailure("open for appending", path, Inner().LastError());
    return file;
  }
  bool Size(platform::FileHandle file, std::int64_t* size) override {
    return Checked(Inner().Size(file, size), "file size");
  }
  int ReadAt(platform::FileHandle file, std::int64_t offset, void* buffer, int count) override {
    const int got = Inner().ReadAt(file, offset, buffer, count);
    if (got < 0) Failure("file read", Inner().LastError());
    return got;
  }
  bool Append(platform::FileHandle file, const void* data, int count, int* written) override {
    return Checked(Inner().Append(file, data, count, written), "file write");
  }
  bool Truncate(platform::FileHandle file, std::int64_t size) override {
    return Checked(Inner().Truncate(file, size), "file truncate");
  }
  bool Flush(platform::FileHandle file) override {
    return Checked(Inner().Flush(file), "file flush");
  }
  // A lock that another appender holds is no failure: the appender tries again.
  platform::FileLock TryLockAppends(platform::FileHandle file) override {
    const platform::FileLock lock = Inner().TryLockAppends(file);
    if (lock == platform::kNoFileLock && Inner().LastError() != platform::kErrorLockViolation)
      Failure("file lock", Inner().LastError());
    return lock;
  }
  void UnlockAppends(platform::FileHandle file, platform::FileLock lock) override {
    Inner().UnlockAppends(file, lock);
  }
  void Close(platform::FileHandle file) override { Inner().Close(file); }
  platform::ErrorCode LastError() override { return Inner().LastError(); }

 private:
  static platform::FileApi& Inner() { return platform::FilesBeneathLayer(); }
  // Lets a bool result pass through unchanged and traces it when false; it must receive the result
  // directly from the call, so that LastError() is still that call's.
  static bool Checked(bool done, const char* call) {
    if (!done) Failure(call, Inner().LastError());
    return done;
  }
};

}  // namespace

// False means that the line got no memory; the caller then skips its additions and EndFailure. No
// colon is put yet, which leaves room for details after the call name.
bool BeginFailure(TraceLine& line, const char* call) {
  if (!line.Start()) return false;
  line.Plain("failed ").Plain(call);
  return true;
}

void EndFailure(TraceLine& line, const char* call, std::uint32_t code) {
  line.Plain(": ").Error(code);
  const RepeatKey key{TracingContext().output.ThreadId(), call, code};
  line.Write(&key);
}

namespace {

// At namespace scope, constant-initialised: a function's static would be set up under the
// C++ runtime's guard, which on Windows makes the threading runtime keep a record for the
// thread that first traces.
constinit TracedSockets sockets;
constinit TracedIcmp icmp;
constinit TracedFiles files;
constinit TracedSerial serial;
constinit platform::Platform layer{.system = nullptr,
                                   .sockets = &sockets,
                                   .serial = &serial,
                                   .icmp = &icmp,
                                   .files = &files,
                                   .traceOutput = nullptr};

}  // namespace

const platform::Platform& TracingLayer() { return layer; }

}  // namespace zepra::trace
