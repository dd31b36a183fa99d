// Windows backend: serial devices through the communications calls of kernel32.
//
// Reads and writes are overlapped on the two process-wide records ReadOverlapped and
// WriteOverlapped; they carry no event, so GetOverlappedResult waits on the device handle.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace zepra::platform::win32 {
namespace {

OVERLAPPED ReadOverlapped{};
OVERLAPPED WriteOverlapped{};

HANDLE ToHandle(DeviceHandle device) { return reinterpret_cast<HANDLE>(device); }

DCB ToDcb(const SerialState& state) {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = state.baudRate;
  dcb.fBinary = state.binary;
  dcb.fParity = state.parityCheck;
  dcb.fOutxCtsFlow = state.outxCtsFlow;
  dcb.fOutxDsrFlow = state.outxDsrFlow;
  dcb.fDtrControl = state.dtrControl;
  dcb.fDsrSensitivity = state.dsrSensitivity;
  dcb.fTXContinueOnXoff = state.txContinueOnXoff;
  dcb.fOutX = state.outX;
  dcb.fInX = state.inX;
  dcb.fErrorChar = state.errorCharEnabled;
  dcb.fNull = state.discardNull;
  dcb.fRtsControl = state.rtsControl;
  dcb.fAbortOnError = state.abortOnError;
  dcb.XonLim = state.xonLimit;
  dcb.XoffLim = state.xoffLimit;
  dcb.ByteSize = state.byteSize;
  dcb.Parity = state.parity;
  dcb.StopBits = state.stopBits;
  dcb.XonChar = state.xonChar;
  dcb.XoffChar = state.xoffChar;
  dcb.ErrorChar = state.errorChar;
  dcb.EofChar = state.eofChar;
  dcb.EvtChar = state.evtChar;
  return dcb;
}

void FromDcb(const DCB& dcb, SerialState& state) {
  state.baudRate = dcb.BaudRate;
  state.binary = dcb.fBinary != 0;
  state.parityCheck = dcb.fParity != 0;
  state.outxCtsFlow = dcb.fOutxCtsFlow != 0;
  state.outxDsrFlow = dcb.fOutxDsrFlow != 0;
  state.dtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
  state.dsrSensitivity = dcb.fDsrSensitivity != 0;
  state.txContinueOnXoff = dcb.fTXContinueOnXoff != 0;
  state.outX = dcb.fOutX != 0;
  state.inX = dcb.fInX != 0;
  state.errorCharEnabled = dcb.fErrorChar != 0;
  state.discardNull = dcb.fNull != 0;
  state.rtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
  state.abortOnError = dcb.fAbortOnError != 0;
  state.xonLimit = dcb.XonLim;
  state.xoffLimit = dcb.XoffLim;
  state.byteSize = dcb.ByteSize;
  state.parity = dcb.Parity;
  state.stopBits = dcb.StopBits;
  state.xonChar = dcb.XonChar;
  state.xoffChar = dcb.XoffChar;
  state.errorChar = dcb.ErrorChar;
  state.eofChar = dcb.EofChar;
  state.evtChar = dcb.EvtChar;
}

class Win32SerialApi final : public SerialApi {
 public:
  DeviceHandle Open(const char* deviceName) override {
    const HANDLE device =
        ::CreateFileA(deviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) return kNoDevice;
    return reinterpret_cast<DeviceHandle>(device);
  }

  bool SetEventMask(DeviceHandle device, std::uint32_t mask) override {
    return Usable(device) && ::SetCommMask(ToHandle(device), mask) != FALSE;
  }

  bool SetQueueSizes(DeviceHandle device, std::uint32_t input, std::uint32_t output) override {
    return Usable(device) && ::SetupComm(ToHandle(device), input, output) != FALSE;
  }

  bool Purge(DeviceHandle device, std::uint32_t flags) override {
    return Usable(device) && ::PurgeComm(ToHandle(device), flags) != FALSE;
  }

  bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) override {
    if (!Usable(device)) return false;
    COMMTIMEOUTS windowsTimeouts{
        timeouts.readIntervalTimeout, timeouts.readTotalTimeoutMultiplier,
        timeouts.readTotalTimeoutConstant, timeouts.writeTotalTimeoutMultiplier,
        timeouts.writeTotalTimeoutConstant};
    return ::SetCommTimeouts(ToHandle(device), &windowsTimeouts) != FALSE;
  }

  bool GetState(DeviceHandle device, SerialState& state) override {
    if (!Usable(device)) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    const BOOL read = ::GetCommState(ToHandle(device), &dcb);
    if (read != FALSE) FromDcb(dcb, state);
    return read != FALSE;
  }

  int SetState(DeviceHandle device, const SerialState& state) override {
    if (!Usable(device)) return 0;
    DCB dcb = ToDcb(state);
    return ::SetCommState(ToHandle(device), &dcb);
  }

  bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) override {
    if (!Usable(device)) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(ToHandle(device), &errors, &status) == FALSE) return false;
    if (inputQueued != nullptr) *inputQueued = status.cbInQue;
    return true;
  }

  bool EscapeFunction(DeviceHandle device, std::uint32_t function) override {
    return Usable(device) && ::EscapeCommFunction(ToHandle(device), function) != FALSE;
  }

  bool Close(DeviceHandle device) override {
    return Usable(device) && ::CloseHandle(ToHandle(device)) != FALSE;
  }

  bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override {
    DWORD done = 0;
    const BOOL ended =
        Usable(device) && ::ReadFile(ToHandle(device), buffer, count, &done, &ReadOverlapped);
    *bytesRead = done;
    return ended != FALSE;
  }

  bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override {
    DWORD done = 0;
    const BOOL ended =
        Usable(device) && ::WriteFile(ToHandle(device), data, count, &done, &WriteOverlapped);
    *bytesWritten = done;
    return ended != FALSE;
  }

  bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) override {
    DWORD done = 0;
    const BOOL ended =
        Usable(device) && ::GetOverlappedResult(ToHandle(device), &ReadOverlapped, &done, TRUE);
    *bytesRead = done;
    return ended != FALSE;
  }

  bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) override {
    DWORD done = 0;
    const BOOL ended = Usable(device) &&
                       ::GetOverlappedResult(ToHandle(device), &WriteOverlapped, &done, TRUE);
    *bytesWritten = done;
    return ended != FALSE;
  }

  ErrorCode LastError() override { return ::GetLastError(); }

 private:
  // kNoDevice is INVALID_HANDLE_VALUE, which kernel32 also takes as the current process:
  // it never reaches a call.
  static bool Usable(DeviceHandle device) {
    if (device != kNoDevice) return true;
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
};

}  // namespace

SerialApi& Win32Serial() {
  static Win32SerialApi api;
  return api;
}

}  // namespace zepra::platform::win32
