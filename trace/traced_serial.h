// The tracing layer for serial devices. A read or write still running (I/O pending, or
// incomplete at a wait) is no failure. WaitForInput is not traced: a wait that ends
// without input is the normal idle poll, and a device that cannot be waited on fails its
// status query, which is traced. Included by trace/platform_trace.cpp alone, which holds
// the layer's objects.
#pragma once

#include "trace/platform_trace.h"

namespace zepra::trace {

// Stands in front of the platform's serial calls: each method hands its arguments unchanged to the
// implementation beneath and returns that result unchanged, so tracing adds lines but alters no
// outcome. On the way back the result passes through a small filter that decides whether it counts
// as a failure and, if so, fetches the error code and traces it under a call name. Successful
// calls leave no line here. The class keeps no state of its own.
class TracedSerial final : public platform::SerialApi {
 public:
  platform::DeviceHandle Open(const char* deviceName) override {
    const platform::DeviceHandle device = Inner().Open(deviceName);
    if (device == platform::kNoDevice) {
      // Taken before the line is built, because the system calls made while building it could
      // replace the thread's last error.
      const platform::ErrorCode code = Inner().LastError();
      TraceLine line;
      if (BeginFailure(line, "CreateFile")) {
        // A null name is left out: a string_view made from a null pointer is undefined.
        if (deviceName != nullptr) line.Plain(" ").Plain(deviceName);
        EndFailure(line, "CreateFile", code);
      }
    }
    return device;
  }
  bool SetEventMask(platform::DeviceHandle device, std::uint32_t mask) override {
    return Checked(Inner().SetEventMask(device, mask), "SetCommMask");
  }
  bool SetQueueSizes(platform::DeviceHandle device, std::uint32_t input,
                     std::uint32_t output) override {
    return Checked(Inner().SetQueueSizes(device, input, output), "SetupComm");
  }
  bool Purge(platform::DeviceHandle device, std::uint32_t flags) override {
    return Checked(Inner().Purge(device, flags), "PurgeComm");
  }
  bool SetTimeouts(platform::DeviceHandle device,
                   const platform::SerialTimeouts& timeouts) override {
    return Checked(Inner().SetTimeouts(device, timeouts), "SetCommTimeouts");
  }
  bool GetState(platform::DeviceHandle device, platform::SerialState& state) override {
    return Checked(Inner().GetState(device, state), "GetCommState");
  }
  int SetState(platform::DeviceHandle device, const platform::SerialState& state) override {
    const int applied = Inner().SetState(device, state);
    // Only 0 counts as failure; any other value goes back to the caller untraced, so this cannot
    // go through Checked, which would flatten it to a bool.
    if (applied == 0) Failed("SetCommState");
    return applied;
  }
  bool ClearError(platform::DeviceHandle device, std::uint32_t* inputQueued) override {
    return Checked(Inner().ClearError(device, inputQueued), "ClearCommError");
  }
  bool EscapeFunction(platform::DeviceHandle device, std::uint32_t function) override {
    return Checked(Inner().EscapeFunction(device, function), "EscapeCommFunction");
  }
  bool Close(platform::DeviceHandle device) override {
    return Checked(Inner().Close(device), "CloseHandle");
  }

  bool StartRead(platform::DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override {
    return Started(Inner().StartRead(device, buffer, count, bytesRead), "ReadFile");
  }
  bool StartWrite(platform::DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override {
    return Started(Inner().StartWrite(device, data, count, bytesWritten), "WriteFile");
  }
  bool WaitRead(platform::DeviceHandle device, std::uint32_t* bytesRead) override {
    // The suffix keeps failed reads and writes apart, both in the text and for the counting of
    // repeats, since both waits end in the same system call.
    return Waited(Inner().WaitRead(device, bytesRead), "GetOverlappedResult (read)");
  }
  bool WaitWrite(platform::DeviceHandle device, std::uint32_t* bytesWritten) override {
    return Waited(Inner().WaitWrite(device, bytesWritten), "GetOverlappedResult (write)");
  }
  // The lines made so far are written before the wait (see TracedSockets::Connect).
  bool WaitForInput(platform::DeviceHandle device, std::uint32_t milliseconds) override {
    // WritePendingLines releases its lock before returning, so other threads can still trace while
    // this one waits.
    WritePendingLines();
    return Inner().WaitForInput(device, milliseconds);
  }

  platform::ErrorCode LastError() override { return Inner().LastError(); }

 private:
  // Must be the layer beneath: going through the front layer would lead back into this object.
  static platform::SerialApi& Inner() { return platform::SerialBeneathLayer(); }

  // RepeatKey holds a call name as a bare pointer, so pass string literals, never a temporary
  // buffer.
  static void Failed(const char* call) { Failure(call, Inner().LastError()); }
  static bool Checked(bool done, const char* call) {
    if (!done) Failed(call);
    return done;
  }
  static bool Started(bool done, const char* call) {
    // Example: false with kErrorIoPending returns false and leaves no line; false with error 6 is
    // traced, and still returns false. Failed asks for the code again, so nothing that might
    // change it may come between.
    if (!done && Inner().LastError() != platform::kErrorIoPending) Failed(call);
    return done;
  }
  static bool Waited(bool done, const char* call) {
    if (!done && Inner().LastError() != platform::kErrorIoIncomplete) Failed(call);
    return done;
  }
};

}  // namespace zepra::trace
