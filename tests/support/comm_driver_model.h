// A serial driver as Microsoft documents overlapped communications, put behind the Windows
// call table (platform/win32/win32_calls.h) so that the real serial backend runs on it
// through the serial exports. Wine's own driver behaves otherwise (it ends every
// WaitCommEvent on a pseudo-terminal at once with ERROR_OPERATION_ABORTED), so without the
// model the backend's wait for input on WaitCommEvent would never run.
//
// What the model does, and where it is written down (Microsoft Learn, Win32 API):
//  - ReadFile, WriteFile ("Synchronous and Asynchronous I/O", the functions' pages): an
//    operation that cannot complete at once returns FALSE with ERROR_IO_PENDING; its event
//    is reset when it begins and set when it ends; GetOverlappedResult then tells its end
//    and count (ERROR_IO_INCOMPLETE without waiting while it runs). One that completes at
//    once returns TRUE with its count.
//  - COMMTIMEOUTS: a read ends with its count, or at its total time-out (multiplier times
//    the count plus the constant) with what came, fewer bytes or none, as a success.
//    ReadIntervalTimeout MAXDWORD with both total values 0: a read returns at once with
//    what is queued. ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD with a
//    constant: it returns at once with what is queued, else with the first byte to come,
//    else at the constant. Intervals between bytes are not modelled: the library sets none.
//    A write ends when its bytes are sent, or at its total time-out with fewer.
//  - WaitCommEvent: pending until an event of the mask happens, then EV_RXCHAR for a byte
//    put in the input queue; at once when such an event happened since the last wait (the
//    driver keeps it, so bytes read meanwhile leave an EV_RXCHAR with nothing queued);
//    SetCommMask during a wait ends it at once with a mask of 0. A second wait while one
//    is pending, or a wait with a mask of 0, is ERROR_INVALID_PARAMETER (the serial
//    driver sample, serial.sys, refuses both).
//  - CancelIoEx: the operation ends with ERROR_OPERATION_ABORTED; ERROR_NOT_FOUND when
//    there is none. CloseHandle ends every operation of the handle the same way (the
//    driver's clean-up of the handle's requests).
//  - ClearCommError: the errors since the last call (CE_RXOVER, CE_OVERRUN, CE_RXPARITY,
//    CE_FRAME), cleared by the call, and the bytes queued (COMSTAT cbInQue, cbOutQue).
//    With fAbortOnError every read and write fails with ERROR_OPERATION_ABORTED from an
//    error until ClearCommError. Bytes beyond the input queue's size (SetupComm) are lost
//    with CE_RXOVER.
//  - PurgeComm: PURGE_RXABORT and PURGE_TXABORT end the pending read or write with
//    ERROR_OPERATION_ABORTED, PURGE_RXCLEAR and PURGE_TXCLEAR empty the queues.
//  - SetCommState refuses what the device cannot do (a byte size outside 5 to 8, five
//    bits with two stop bits, six to eight with one and a half) with
//    ERROR_INVALID_PARAMETER; EscapeCommFunction refuses an unknown function the same way.
//  - A device pulled out (USB serial adapters): every later call on its handle fails with
//    the code its driver gives (ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED,
//    ERROR_DEVICE_NOT_CONNECTED or ERROR_GEN_FAILURE), pending operations end with it,
//    CloseHandle still closes, and CreateFileA finds no device (ERROR_FILE_NOT_FOUND).
//    Plugged in again it opens once the old handle is closed (ERROR_ACCESS_DENIED before:
//    the name is still held).
//  - CreateFileA of a port that is open already: ERROR_ACCESS_DENIED (COM ports are not
//    shared).
// Events (the OVERLAPPED records' hEvent) are real: the backend's WaitForSingleObject waits
// on them for real, and a thread of the model, playing the driver, ends operations at
// their time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/win32_calls.h"

namespace zepra::testing {

using Bytes = std::vector<unsigned char>;

class CommDriverModel;

// One serial device of the model, by its name ("\\.\COM3"). Every member may be called
// from any thread while the backend runs on the device.
class CommDevice {
 public:
  // ---- What the terminal does -----------------------------------------------------------
  // Bytes reach the input queue now (EV_RXCHAR); `errors` (CE_FRAME, CE_RXPARITY,
  // CE_OVERRUN) are latched with them.
  void Arrive(const Bytes& bytes, DWORD errors = 0);
  void ArriveAfter(int milliseconds, const Bytes& bytes);
  // Everything written to the line so far.
  Bytes Line() const;

  // ---- The device itself ----------------------------------------------------------------
  // Pulled out: from now on every call on its handle fails with `code`.
  void Remove(DWORD code);
  // Pulled out when the next operation of `kind` has begun pending (after `delayMs`).
  enum class Operation { kRead, kWrite, kWait };
  void RemoveDuring(Operation kind, DWORD code, int delayMs = 0);
  // Plugged in again: a new device under the same name.
  void PlugIn();
  // Whether a handle to the device is open.
  bool IsOpen() const;

  // ---- How its driver behaves -----------------------------------------------------------
  // The next read pends even with bytes queued, and ends after `afterMs` with at most
  // `atMost` of them (a USB driver that hands bytes over from the device later).
  void NextReadPends(int afterMs, std::size_t atMost);
  // The next `count` writes pend and end after `afterMs` with at most `atMost` bytes each
  // (fewer than asked: cut at the write's time-out).
  void NextWritesPend(int count, int afterMs, std::size_t atMost);
  // Output held (XOFF or CTS from the terminal): writes send nothing until released, and
  // end at their time-out.
  void HoldOutput(bool held);
  // The line error `errors` comes just before the next read (with fAbortOnError it fails).
  void ErrorBeforeNextRead(DWORD errors);
  // WaitCommEvent fails at once with `code` (0: it works), as Wine's driver on a pty.
  void WaitsFailAtOnce(DWORD code);
  // The driver hangs a pending wait: neither SetCommMask, CancelIoEx nor CloseHandle ends
  // it (a faulty driver).
  void HangWaits(bool hang);
  // The control block the device reports before any SetCommState.
  void StartState(const DCB& dcb);

  // ---- What the backend did -------------------------------------------------------------
  DWORD Mask() const;
  DCB State() const;
  COMMTIMEOUTS Timeouts() const;
  std::vector<DWORD> Purges() const;
  std::vector<DWORD> Escapes() const;
  // Calls on the device's handle since it was pulled out.
  int CallsSinceRemoval() const;
  // WaitCommEvent calls that ended pending, at once with an event, at once with nothing.
  int waitsPending() const;
  int waitsAtOnce() const;

 private:
  friend class CommDriverModel;
  friend struct ModelCalls;
  using Clock = std::chrono::steady_clock;

  struct Pending {
    Operation kind = Operation::kRead;
    OVERLAPPED* record = nullptr;
    unsigned char* into = nullptr;  // a read's buffer
    Bytes from;                     // a write's bytes
    DWORD* events = nullptr;        // a wait's mask
    std::size_t count = 0;          // asked
    std::size_t done = 0;
    std::size_t atMost = SIZE_MAX;  // a scripted pending read or write: what it ends with
    Clock::time_point endAt = Clock::time_point::max();  // time-out or scripted end
    bool firstByteEnds = false;  // a read that ends with the first byte to come
    bool scripted = false;       // ends at endAt with atMost, whatever arrives
  };
  struct Removal {
    Operation during;
    DWORD code;
    int delayMs;
  };

  CommDevice(CommDriverModel& model, std::string name);

  // All below with the model's lock held.
  DWORD Usable(HANDLE handle);  // 0, or the code that the call fails with
  void Complete(std::optional<Pending>& operation, DWORD code);
  void Deliver();              // queued bytes to a pending read, a pending wait's EV_RXCHAR
  void Begun(Operation kind);  // a removal planned for this operation
  void Expire(Clock::time_point now);
  Clock::time_point NextDeadline() const;
  std::size_t TakeInput(unsigned char* into, std::size_t count);
  void RemoveNow(DWORD code);

  CommDriverModel& model_;
  std::string name_;
  bool present_ = true;
  DWORD goneCode_ = 0;
  HANDLE handle_ = nullptr;  // the open handle, null when closed
  bool handleDead_ = false;  // opened before a removal: fails until closed
  std::deque<unsigned char> input_;
  std::size_t inputQueueSize_ = 4096;
  Bytes line_;
  DWORD mask_ = 0;
  DWORD history_ = 0;  // events of the mask since the last wait
  DWORD errors_ = 0;   // CE_* since the last ClearCommError
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  std::optional<Pending> read_, write_, wait_;
  // Driver behaviour.
  std::optional<std::pair<int, std::size_t>> nextReadPends_;
  int writesToPend_ = 0, writePendMs_ = 0;
  std::size_t writeAtMost_ = SIZE_MAX;
  bool outputHeld_ = false;
  DWORD errorBeforeRead_ = 0;
  DWORD waitsFail_ = 0;
  bool waitsHang_ = false;
  std::optional<Removal> removal_;
  std::vector<std::pair<Clock::time_point, Bytes>> arrivals_;
  std::optional<std::pair<Clock::time_point, DWORD>> removeAt_;
  // Records.
  std::vector<DWORD> purges_, escapes_;
  int callsSinceRemoval_ = 0;
  int waitsPending_ = 0, waitsAtOnce_ = 0;
};

class CommDriverModel {
 public:
  // Puts the model into `calls` (Win32Faults::beneath(), so that the calls on it are
  // counted and faulted above it) for the model's lifetime. Calls on handles and names
  // that are not the model's go on to what `calls` held. One model at a time.
  explicit CommDriverModel(platform::win32::Win32Calls& calls);
  ~CommDriverModel();
  CommDriverModel(const CommDriverModel&) = delete;
  CommDriverModel& operator=(const CommDriverModel&) = delete;

  // A device that CreateFileA opens by `name` ("\\.\COM3"); present, closed, empty.
  CommDevice& AddDevice(const std::string& name);

 private:
  friend class CommDevice;
  friend struct ModelCalls;

  CommDevice* ByName(const char* name);
  CommDevice* ByHandle(HANDLE handle);
  void Wake();  // the driver's thread looks at its deadlines again
  void Drive();

  // How an operation ended, by its record, for GetOverlappedResult.
  struct Result {
    DWORD code;
    DWORD done;
  };

  platform::win32::Win32Calls& calls_;
  platform::win32::Win32Calls next_;  // what the calls were before the model
  mutable std::mutex guard_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<CommDevice>> devices_;
  std::map<const OVERLAPPED*, Result> results_;
  std::uintptr_t nextHandle_ = 0x7E5C0000;
  std::thread driver_;
};

}  // namespace zepra::testing
