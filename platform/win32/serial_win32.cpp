// Windows backend: serial devices through the communications calls of kernel32.
//
// Every open device has overlapped records of its own: one for reads, one for writes and
// one for the wait for input (WaitCommEvent). Each carries its own event, so that a read
// and a write in progress on one device at once (two threads) each wait for their own
// operation, never for the device handle that either of them would signal.
#include <map>
#include <memory>

#include "platform/mutex.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_calls.h"

namespace zepra::platform::win32 {
namespace {

HANDLE ToHandle(DeviceHandle device) { return reinterpret_cast<HANDLE>(device); }

// Leaves `code` as the calling thread's last error; false, for the caller to return.
bool Fail(DWORD code) {
  InstalledWin32Calls().SetLastError(code);
  return false;
}

struct DeviceRecords {
  OVERLAPPED read{};
  OVERLAPPED write{};
  OVERLAPPED input{};         // WaitCommEvent
  DWORD inputEvents = 0;      // what the pending WaitCommEvent reports
  bool inputPending = false;  // a WaitCommEvent that a timed-out wait left running
};

// How long Close waits for a cancelled wait for input to end.
constexpr DWORD kCancelWaitMs = 1000;

[[nodiscard]] bool MakeEvents(DeviceRecords& records) {
  for (OVERLAPPED* record : {&records.read, &records.write, &records.input}) {
    record->hEvent = InstalledWin32Calls().CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (record->hEvent == nullptr) return false;
  }
  return true;
}

void CloseEvents(DeviceRecords& records) {
  for (OVERLAPPED* record : {&records.read, &records.write, &records.input}) {
    if (record->hEvent != nullptr) InstalledWin32Calls().CloseHandle(record->hEvent);
    record->hEvent = nullptr;
  }
}

// The DCB of a control block, field for field; what it keeps for the system is zero. The
// fields stand in the DCB's order, a line to each kind of setting.
// clang-format off
DCB ToDcb(const SerialState& state) {
  return {.DCBlength = sizeof(DCB), .BaudRate = state.baudRate,
          .fBinary = state.binary, .fParity = state.parityCheck,
          .fOutxCtsFlow = state.outxCtsFlow, .fOutxDsrFlow = state.outxDsrFlow,
          .fDtrControl = state.dtrControl & 0x3u, .fDsrSensitivity = state.dsrSensitivity,
          .fTXContinueOnXoff = state.txContinueOnXoff, .fOutX = state.outX, .fInX = state.inX,
          .fErrorChar = state.errorCharEnabled, .fNull = state.discardNull,
          .fRtsControl = state.rtsControl & 0x3u, .fAbortOnError = state.abortOnError,
          .fDummy2 = 0, .wReserved = 0, .XonLim = state.xonLimit, .XoffLim = state.xoffLimit,
          .ByteSize = state.byteSize, .Parity = state.parity, .StopBits = state.stopBits,
          .XonChar = state.xonChar, .XoffChar = state.xoffChar,
          .ErrorChar = state.errorChar, .EofChar = state.eofChar, .EvtChar = state.evtChar,
          .wReserved1 = 0};
}

// The control block of a DCB, field for field.
SerialState FromDcb(const DCB& dcb) {
  return {.baudRate = dcb.BaudRate, .byteSize = dcb.ByteSize, .parity = dcb.Parity,
          .stopBits = dcb.StopBits, .binary = dcb.fBinary != 0, .parityCheck = dcb.fParity != 0,
          .outxCtsFlow = dcb.fOutxCtsFlow != 0, .outxDsrFlow = dcb.fOutxDsrFlow != 0,
          .dtrControl = static_cast<std::uint8_t>(dcb.fDtrControl),
          .dsrSensitivity = dcb.fDsrSensitivity != 0,
          .rtsControl = static_cast<std::uint8_t>(dcb.fRtsControl),
          .outX = dcb.fOutX != 0, .inX = dcb.fInX != 0,
          .txContinueOnXoff = dcb.fTXContinueOnXoff != 0,
          .xonLimit = dcb.XonLim, .xoffLimit = dcb.XoffLim,
          .xonChar = dcb.XonChar, .xoffChar = dcb.XoffChar,
          .abortOnError = dcb.fAbortOnError != 0, .errorCharEnabled = dcb.fErrorChar != 0,
          .errorChar = dcb.ErrorChar, .discardNull = dcb.fNull != 0,
          .eofChar = dcb.EofChar, .evtChar = dcb.EvtChar};
}
// clang-format on

class Win32SerialApi final : public SerialApi {
 public:
  DeviceHandle Open(const char* deviceName) override {
    const HANDLE device = InstalledWin32Calls().CreateFileA(
        deviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) return kNoDevice;
    auto records = std::make_unique<DeviceRecords>();
    if (!MakeEvents(*records)) {
      const DWORD error = InstalledWin32Calls().GetLastError();  // kept across the clean-up
      CloseEvents(*records);
      InstalledWin32Calls().CloseHandle(device);
      Fail(error);
      return kNoDevice;
    }
    const auto handle = reinterpret_cast<DeviceHandle>(device);
    MutexLock hold(guard_);
    devices_[handle] = std::move(records);
    return handle;
  }

  bool SetEventMask(DeviceHandle device, std::uint32_t mask) override {
    return Usable(device) && InstalledWin32Calls().SetCommMask(ToHandle(device), mask) != FALSE;
  }

  bool SetQueueSizes(DeviceHandle device, std::uint32_t input, std::uint32_t output) override {
    return Usable(device) &&
           InstalledWin32Calls().SetupComm(ToHandle(device), input, output) != FALSE;
  }

  bool Purge(DeviceHandle device, std::uint32_t flags) override {
    return Usable(device) && InstalledWin32Calls().PurgeComm(ToHandle(device), flags) != FALSE;
  }

  bool SetTimeouts(DeviceHandle device, const SerialTimeouts& timeouts) override {
    if (!Usable(device)) return false;
    COMMTIMEOUTS windowsTimeouts{
        timeouts.readIntervalTimeout, timeouts.readTotalTimeoutMultiplier,
        timeouts.readTotalTimeoutConstant, timeouts.writeTotalTimeoutMultiplier,
        timeouts.writeTotalTimeoutConstant};
    return InstalledWin32Calls().SetCommTimeouts(ToHandle(device), &windowsTimeouts) != FALSE;
  }

  bool GetState(DeviceHandle device, SerialState& state) override {
    if (!Usable(device)) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    const BOOL read = InstalledWin32Calls().GetCommState(ToHandle(device), &dcb);
    if (read != FALSE) state = FromDcb(dcb);
    return read != FALSE;
  }

  int SetState(DeviceHandle device, const SerialState& state) override {
    if (!Usable(device)) return 0;
    DCB dcb = ToDcb(state);
    return InstalledWin32Calls().SetCommState(ToHandle(device), &dcb);
  }

  bool ClearError(DeviceHandle device, std::uint32_t* inputQueued) override {
    DWORD queued = 0;
    if (!Usable(device) || !InputQueue(ToHandle(device), &queued)) return false;
    if (inputQueued != nullptr) *inputQueued = queued;
    return true;
  }

  bool EscapeFunction(DeviceHandle device, std::uint32_t function) override {
    return Usable(device) &&
           InstalledWin32Calls().EscapeCommFunction(ToHandle(device), function) != FALSE;
  }

  bool Close(DeviceHandle device) override {
    std::unique_ptr<DeviceRecords> records;
    {
      MutexLock hold(guard_);
      const auto found = devices_.find(device);
      if (found == devices_.end()) return Fail(ERROR_INVALID_HANDLE);
      records = std::move(found->second);
      devices_.erase(found);
    }
    const HANDLE handle = ToHandle(device);
    if (records->inputPending) InstalledWin32Calls().CancelIoEx(handle, &records->input);
    const BOOL closed = InstalledWin32Calls().CloseHandle(handle);
    const DWORD error = InstalledWin32Calls().GetLastError();
    // A wait for input still running ends with the handle, and the system writes to its
    // record until then: the record is freed once that wait has ended, else kept.
    if (records->inputPending && InstalledWin32Calls().WaitForSingleObject(
                                     records->input.hEvent, kCancelWaitMs) != WAIT_OBJECT_0) {
      static_cast<void>(records.release());
    } else {
      CloseEvents(*records);
    }
    InstalledWin32Calls().SetLastError(error);
    return closed != FALSE;
  }

  bool StartRead(DeviceHandle device, void* buffer, std::uint32_t count,
                 std::uint32_t* bytesRead) override {
    return OnRecord(device, &DeviceRecords::read, bytesRead,
                    [&](HANDLE handle, OVERLAPPED* record, DWORD* done) {
                      return InstalledWin32Calls().ReadFile(handle, buffer, count, done,
                                                            record);
                    });
  }

  bool StartWrite(DeviceHandle device, const void* data, std::uint32_t count,
                  std::uint32_t* bytesWritten) override {
    return OnRecord(device, &DeviceRecords::write, bytesWritten,
                    [&](HANDLE handle, OVERLAPPED* record, DWORD* done) {
                      return InstalledWin32Calls().WriteFile(handle, data, count, done, record);
                    });
  }

  bool WaitRead(DeviceHandle device, std::uint32_t* bytesRead) override {
    return OnRecord(device, &DeviceRecords::read, bytesRead, &WaitForRecord);
  }

  bool WaitWrite(DeviceHandle device, std::uint32_t* bytesWritten) override {
    return OnRecord(device, &DeviceRecords::write, bytesWritten, &WaitForRecord);
  }

  bool WaitForInput(DeviceHandle device, std::uint32_t milliseconds) override {
    DeviceRecords* records = Records(device);
    if (records == nullptr) return false;
    const HANDLE handle = ToHandle(device);
    const ULONGLONG deadline = Win32System().NowMs() + milliseconds;  // the fine clock
    bool ready = false;
    if (AwaitCommEvent(handle, *records, deadline, &ready)) return ready;
    // The driver could not wait for the event (Wine's serial driver ends each wait on a
    // pseudo-terminal at once): look at the queue every millisecond for the time left.
    for (;;) {
      DWORD queued = 0;
      if (!InputQueue(handle, &queued)) return false;
      if (queued > 0) return true;
      if (Win32System().NowMs() >= deadline) return Fail(ERROR_SUCCESS);  // a time-out
      InstalledWin32Calls().Sleep(1);
    }
  }

  ErrorCode LastError() override { return InstalledWin32Calls().GetLastError(); }

 private:
  // kNoDevice is INVALID_HANDLE_VALUE, which kernel32 also takes as the current process:
  // it never reaches a call.
  [[nodiscard]] static bool Usable(DeviceHandle device) {
    return device != kNoDevice || Fail(ERROR_INVALID_HANDLE);
  }

  // ReadFile, WriteFile or GetOverlappedResult through `call` on the device's record
  // `record`, with the count it reports in *count.
  template <typename Call>
  bool OnRecord(DeviceHandle device, OVERLAPPED DeviceRecords::*record, std::uint32_t* count,
                Call call) {
    DWORD done = 0;
    DeviceRecords* records = Records(device);
    const BOOL ended = records != nullptr && call(ToHandle(device), &(records->*record), &done);
    *count = done;
    return ended != FALSE;
  }

  // GetOverlappedResult with wait: the end of the operation on `record`.
  static BOOL WaitForRecord(HANDLE handle, OVERLAPPED* record, DWORD* done) {
    return InstalledWin32Calls().GetOverlappedResult(handle, record, done, TRUE);
  }

  // ClearCommError: clears the device's error state and tells what its input queue holds.
  [[nodiscard]] static bool InputQueue(HANDLE handle, DWORD* queued) {
    DWORD errors = 0;
    COMSTAT status{};
    if (InstalledWin32Calls().ClearCommError(handle, &errors, &status) == FALSE) return false;
    *queued = status.cbInQue;
    return true;
  }

  // The end of AwaitCommEvent's wait: settled, input waiting or not (a time-out, which is
  // no failure of the device).
  static bool Settled(bool* ready, bool inputWaiting) {
    *ready = inputWaiting;
    if (!inputWaiting) InstalledWin32Calls().SetLastError(ERROR_SUCCESS);
    return true;
  }

  // Waits for EV_RXCHAR until `deadline`. True when that settled the wait, with *ready:
  // input waiting, or not (time-out, a SetCommMask from another thread, a failed status
  // query). False when the driver could not wait, so the caller looks for itself.
  // A WaitCommEvent that a wait leaves running when its time is up stays pending on the
  // device's record for the next wait, so no wait has to cancel one. An EV_RXCHAR that
  // the driver kept from bytes read since ends a wait with nothing queued: it waits again.
  [[nodiscard]] static bool AwaitCommEvent(HANDLE handle, DeviceRecords& records,
                                           ULONGLONG deadline, bool* ready) {
    for (;;) {
      DWORD queued = 0;
      if (!records.inputPending) {
        if (!InputQueue(handle, &queued)) return true;
        if (queued > 0) return Settled(ready, true);
        records.inputEvents = 0;
        InstalledWin32Calls().ResetEvent(records.input.hEvent);
        if (InstalledWin32Calls().WaitCommEvent(handle, &records.inputEvents, &records.input) ==
            FALSE) {
          if (InstalledWin32Calls().GetLastError() != ERROR_IO_PENDING) return false;
          records.inputPending = true;
        }
      }
      if (records.inputPending) {
        const ULONGLONG now = Win32System().NowMs();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD waited =
            InstalledWin32Calls().WaitForSingleObject(records.input.hEvent, left);
        if (waited == WAIT_TIMEOUT) return Settled(ready, false);
        if (waited != WAIT_OBJECT_0) return false;
        DWORD ignored = 0;
        const BOOL ended =
            InstalledWin32Calls().GetOverlappedResult(handle, &records.input, &ignored, FALSE);
        if (ended == FALSE && InstalledWin32Calls().GetLastError() == ERROR_IO_INCOMPLETE)
          return false;
        records.inputPending = false;
        if (ended == FALSE) return false;
      }
      if (!InputQueue(handle, &queued)) return true;
      if (queued > 0) return Settled(ready, true);
      if (records.inputEvents == 0) return Settled(ready, false);  // SetCommMask ended the wait
      if (Win32System().NowMs() >= deadline) return Settled(ready, false);
    }
  }

  // The records of a device that Open opened; null (ERROR_INVALID_HANDLE) for others.
  // They stay in place until Close, which does not overlap a read, write or wait.
  DeviceRecords* Records(DeviceHandle device) {
    MutexLock hold(guard_);
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
      Fail(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return found->second.get();
  }

  Mutex guard_;  // guards devices_
  std::map<DeviceHandle, std::unique_ptr<DeviceRecords>> devices_;
};

// Not a function's static (see system_win32.cpp). Its table of devices starts empty at
// load, an empty map: nothing is allocated.
Win32SerialApi api;

}  // namespace

SerialApi& Win32Serial() { return api; }

}  // namespace zepra::platform::win32
