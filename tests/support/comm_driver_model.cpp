// The comm-driver model: its devices, the calls it takes over, and its driver's thread.
#include "tests/support/comm_driver_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zepra::testing {
namespace {

using platform::win32::Win32Calls;
using Clock = std::chrono::steady_clock;

// Plays the driver behind the Win32 serial calls by putting its own entries into the call table.
// An entry looks up the device of its handle under the model's one lock and sends foreign handles
// on to the table's earlier entries. A read, write or wait either ends within its call or is
// parked on the device, until input, a cancel, a removal or the driver thread's deadline completes
// it through the caller's OVERLAPPED. The entries are static functions and reach the model through
// this pointer, so one model can be active at a time.
CommDriverModel* activeModel = nullptr;

// OVERLAPPED.Internal as the system keeps it: STATUS_PENDING while the operation runs.
constexpr ULONG_PTR kStatusPending = 0x103;
// Stands for every failure in OVERLAPPED.Internal; the error code itself is kept in the model's
// results.
constexpr ULONG_PTR kStatusUnsuccessful = 0xC0000001;
// How long GetOverlappedResult with wait waits for the model before it gives up: far
// beyond any time-out the library sets, so only a model that never ends an operation meets it.
constexpr DWORD kLongestOperationMs = 10000;

// The block a device reports before any SetCommState: Windows' defaults for a COM port.
DCB DefaultState() {
  // Zeroing leaves no parity, one stop bit, no handshake on the inputs and fAbortOnError off.
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = CBR_9600;
  dcb.fBinary = TRUE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

// A call the driver fails with `code`.
BOOL Refused(DWORD code) {
  ::SetLastError(code);
  // Callers that return a handle put this in a comma expression, so the error is set before
  // INVALID_HANDLE_VALUE goes back.
  return FALSE;
}

// A control block the device can take.
bool Settable(const DCB& dcb) {
  // Five data bits go with 1 or 1.5 stop bits, six to eight with 1 or 2; the two tests at the end
  // refuse the other pairings.
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
      dcb.StopBits > TWOSTOPBITS || dcb.BaudRate == 0) {
    return false;
  }
  if (dcb.ByteSize == 5 && dcb.StopBits == TWOSTOPBITS) return false;
  return !(dcb.ByteSize > 5 && dcb.StopBits == ONE5STOPBITS);
}

// The range covers the XON/XOFF, RTS and DTR functions, 1 to 6. RESETDEV (7) lies between them and
// the break functions and is refused.
bool KnownEscape(DWORD function) {
  return (function >= SETXOFF && function <= CLRDTR) || function == SETBREAK ||
         function == CLRBREAK;
}

// With multiplier 2, constant 50 and 10 bytes this is 70 ms. Callers take 0 as no time-out and set
// no deadline.
std::size_t TotalTimeoutMs(DWORD multiplier, DWORD constant, std::size_t count) {
  return static_cast<std::size_t>(multiplier) * count + constant;
}

}  // namespace

// The entries that the model takes over; each sends what is not the model's onwards.
struct ModelCalls {
  static CommDriverModel& Model() { return *activeModel; }
  // The table as it was before the model replaced its entries, so sending a call onwards does not
  // come back here.
  static const Win32Calls& Next() { return activeModel->next_; }

  // The operation begins on `record`: its event reset, its last result forgotten.
  static void Begin(OVERLAPPED* record) {
    // Without this, GetOverlappedResult could hand out the result of the record's previous
    // operation. The event is reset for the same reason: a waiter must not wake on the old signal.
    activeModel->results_.erase(record);
    record->Internal = kStatusPending;
    record->InternalHigh = 0;
    if (record->hEvent != nullptr) ::ResetEvent(record->hEvent);
  }

  // An operation that completes within its call: TRUE and its count, as the system
  // completes it (event set, result kept).
  static BOOL AtOnce(OVERLAPPED* record, std::size_t done, LPDWORD count) {
    // The result is kept as well as returned, since a caller may still ask for it with
    // GetOverlappedResult after a call that ended at once.
    if (count != nullptr) *count = static_cast<DWORD>(done);
    if (record != nullptr) {
      record->Internal = 0;
      record->InternalHigh = done;
      activeModel->results_[record] = {0, static_cast<DWORD>(done)};
      if (record->hEvent != nullptr) ::SetEvent(record->hEvent);
    }
    return TRUE;
  }

  // FALSE with ERROR_IO_PENDING is how an overlapped call says that it has started and will end
  // later.
  static BOOL Pends(LPDWORD count) {
    if (count != nullptr) *count = 0;
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  // A call of the driver: `act` on the model's device of `handle`, under the model's lock,
  // once the device takes calls (else the code it fails them with); a handle that is not the
  // model's goes on to `next`.
  template <typename Act, typename Next>
  static BOOL OnDevice(HANDLE handle, Act act, Next next) {
    // `act` runs with the lock held and must not call the device's public methods: they take the
    // same lock, which is not recursive.
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    if (device == nullptr) {
      // The lock is let go first, so a call outside the model that blocks cannot hold up the
      // driver thread.
      hold.unlock();
      return next();
    }
    // Also counts the call when the device has been removed.
    if (const DWORD code = device->Usable(handle)) return Refused(code);
    return act(*device);
  }

  static HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                   DWORD flags, HANDLE templateFile) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByName(name);
    if (device == nullptr) {
      hold.unlock();
      return Next().CreateFileA(name, access, share, security, disposition, flags,
                                templateFile);
    }
    // A removed device is not found. One plugged in again while its old handle is still open is
    // refused as in use, until that handle is closed.
    if (!device->present_) return Refused(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    if (device->handle_ != nullptr) return Refused(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    // Handle values count up and are not reused, so a late call with a closed handle cannot reach
    // the port's next opening.
    device->handle_ = reinterpret_cast<HANDLE>(Model().nextHandle_);
    Model().nextHandle_ += 4;
    // A port that opens starts listening afresh; its settings stay as last set.
    device->input_.clear();
    // Events and line errors from before the opening must not show up in the new one.
    device->mask_ = device->history_ = device->errors_ = 0;
    return device->handle_;
  }

  // Does not ask Usable: the handle of a removed device must still be closable, and closing it is
  // what lets the port be opened again.
  static BOOL WINAPI CloseHandle(HANDLE handle) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    if (device == nullptr) {
      hold.unlock();
      return Next().CloseHandle(handle);
    }
    // Operations still running end as aborted, which sets their events and frees any thread
    // waiting on them.
    device->Complete(device->read_, ERROR_OPERATION_ABORTED);
    device->Complete(device->write_, ERROR_OPERATION_ABORTED);
    if (device->waitsHang_) {
      device->wait_.reset();  // never ends: its record is not to be touched again
    } else {
      device->Complete(device->wait_, ERROR_OPERATION_ABORTED);
    }
    device->handle_ = nullptr;
    // The dead mark belongs to the handle just closed; left set, it would make the next handle
    // fail too.
    device->handleDead_ = false;
    return TRUE;
  }

  static BOOL WINAPI CancelIoEx(HANDLE handle, LPOVERLAPPED record) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    if (device == nullptr) {
      hold.unlock();
      return Next().CancelIoEx(handle, record);
    }
    // The operation is found by its record, so cancelling a read leaves a write or wait on the
    // same handle running.
    for (auto* operation : {&device->read_, &device->write_, &device->wait_}) {
      if (!*operation || (*operation)->record != record) continue;
      // A hanging wait accepts the cancel but stays pending, so its record is still in use
      // afterwards.
      if (operation == &device->wait_ && device->waitsHang_) return TRUE;
      device->Complete(*operation, ERROR_OPERATION_ABORTED);
      return TRUE;
    }
    // Nothing runs on this record: the operation has ended already or never began.
    return Refused(ERROR_NOT_FOUND);
  }

  static BOOL WINAPI GetOverlappedResult(HANDLE handle, LPOVERLAPPED record, LPDWORD done,
                                         BOOL wait) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    // The handle may have been closed since the operation began. The record still counts as the
    // model's if it has a result or is marked pending; only when neither holds does the call go
    // on.
    if (device == nullptr && Model().results_.count(record) == 0 &&
        record->Internal != kStatusPending) {
      hold.unlock();
      return Next().GetOverlappedResult(handle, record, done, wait);
    }
    if (record->Internal == kStatusPending) {
      *done = 0;
      if (!wait) return Refused(ERROR_IO_INCOMPLETE);
      // The lock must be free during the wait, or neither the driver thread nor another call could
      // complete the operation.
      hold.unlock();
      ::WaitForSingleObject(record->hEvent, kLongestOperationMs);
      hold.lock();
      // Looked at again under the lock, as the wait may have run out with the operation still
      // pending.
      if (record->Internal == kStatusPending) return Refused(ERROR_IO_INCOMPLETE);
    }
    const auto result = Model().results_.find(record);
    if (result == Model().results_.end()) return Refused(ERROR_INVALID_PARAMETER);
    *done = result->second.done;
    // The count is given on failure too. The result stays until the record is used again, so
    // asking twice gives the same answer.
    return result->second.code == 0 ? TRUE : Refused(result->second.code);
  }

  static BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done,
                              LPOVERLAPPED record) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    if (device == nullptr) {
      hold.unlock();
      return Next().ReadFile(handle, buffer, count, done, record);
    }
    if (done != nullptr) *done = 0;
    if (const DWORD code = device->Usable(handle)) return Refused(code);
    // The planned error appears only now, once, so a ClearCommError made before this read cannot
    // have taken it away.
    if (device->errorBeforeRead_ != 0) {
      device->errors_ |= std::exchange(device->errorBeforeRead_, 0);
    }
    // With fAbortOnError set, reads and writes are refused until ClearCommError has fetched the
    // errors.
    if (device->dcb_.fAbortOnError && device->errors_ != 0) {
      return Refused(ERROR_OPERATION_ABORTED);
    }
    // A new operation on a record whose last one never ended here (its end was a fault
    // above the model) replaces it.
    device->read_.reset();
    Begin(record);
    CommDevice::Pending read;
    read.kind = CommDevice::Operation::kRead;
    read.record = record;
    read.into = static_cast<unsigned char*>(buffer);
    read.count = count;
    const auto now = Clock::now();
    // A scripted read takes no input now, even if some is there; Expire takes it when the delay is
    // over.
    if (device->nextReadPends_) {
      const auto [afterMs, atMost] = *std::exchange(device->nextReadPends_, std::nullopt);
      read.scripted = true;
      read.atMost = atMost;
      read.endAt = now + std::chrono::milliseconds(afterMs);
      return PendRead(*device, std::move(read), done);
    }
    const COMMTIMEOUTS& limits = device->timeouts_;
    // These values ask for whatever is already in the queue, even nothing, without waiting.
    const bool returnAtOnce = limits.ReadIntervalTimeout == MAXDWORD &&
                              limits.ReadTotalTimeoutMultiplier == 0 &&
                              limits.ReadTotalTimeoutConstant == 0;
    // These values ask to wait up to the constant for a first byte and then return at once.
    read.firstByteEnds = limits.ReadIntervalTimeout == MAXDWORD &&
                         limits.ReadTotalTimeoutMultiplier == MAXDWORD &&
                         limits.ReadTotalTimeoutConstant != 0 &&
                         limits.ReadTotalTimeoutConstant != MAXDWORD;
    read.done = device->TakeInput(read.into, count);
    // A read of zero bytes ends here as well, since 0 taken equals 0 wanted.
    if (read.done == count || returnAtOnce || (read.firstByteEnds && read.done > 0)) {
      return AtOnce(record, read.done, done);
    }
    // Where the first byte ends the read, MAXDWORD is only a marker and must not be multiplied by
    // the count.
    const std::size_t totalMs = read.firstByteEnds
                                    ? limits.ReadTotalTimeoutConstant
                                    : TotalTimeoutMs(limits.ReadTotalTimeoutMultiplier,
                                                     limits.ReadTotalTimeoutConstant, count);
    if (totalMs != 0) read.endAt = now + std::chrono::milliseconds(totalMs);
    return PendRead(*device, std::move(read), done);
  }

  // The read is parked before Begun, which may plan a removal; the wake comes last, so the driver
  // thread sees both deadlines.
  static BOOL PendRead(CommDevice& device, CommDevice::Pending read, LPDWORD done) {
    device.read_ = std::move(read);
    device.Begun(CommDevice::Operation::kRead);
    Model().Wake();
    return Pends(done);
  }

  static BOOL WINAPI WriteFile(HANDLE handle, LPCVOID data, DWORD count, LPDWORD done,
                               LPOVERLAPPED record) {
    std::unique_lock<std::mutex> hold(Model().guard_);
    CommDevice* device = Model().ByHandle(handle);
    if (device == nullptr) {
      hold.unlock();
      return Next().WriteFile(handle, data, count, done, record);
    }
    if (done != nullptr) *done = 0;
    if (const DWORD code = device->Usable(handle)) return Refused(code);
    if (device->dcb_.fAbortOnError && device->errors_ != 0) {
      return Refused(ERROR_OPERATION_ABORTED);
    }
    device->write_.reset();  // as for a read
    Begin(record);
    const auto* bytes = static_cast<const unsigned char*>(data);
    CommDevice::Pending write;
    write.kind = CommDevice::Operation::kWrite;
    write.record = record;
    // The bytes are copied, so what reaches the line later does not depend on the caller's buffer.
    write.from.assign(bytes, bytes + count);
    write.count = count;
    const auto now = Clock::now();
    // A scripted write puts nothing on the line until its time is up, and then at most
    // writeAtMost_ bytes.
    if (device->writesToPend_ > 0) {
      --device->writesToPend_;
      write.scripted = true;
      write.atMost = device->writeAtMost_;
      write.endAt = now + std::chrono::milliseconds(device->writePendMs_);
    } else if (device->outputHeld_) {
      // Held output ends either whole, when HoldOutput lets it go, or at this time-out with no
      // byte written.
      const std::size_t totalMs =
          TotalTimeoutMs(device->timeouts_.WriteTotalTimeoutMultiplier,
                         device->timeouts_.WriteTotalTimeoutConstant, count);
      if (totalMs != 0) write.endAt = now + std::chrono::milliseconds(totalMs);
    } else {
      // With nothing planned or held, the whole write is on the line before the call returns.
      device->line_.insert(device->line_.end(), bytes, bytes + count);
      return AtOnce(record, count, done);
    }
    device->write_ = std::move(write);
    device->Begun(CommDevice::Operation::kWrite);
    Model().Wake();
    return Pends(done);
  }

  static BOOL WINAPI WaitCommEvent(HANDLE handle, LPDWORD events, LPOVERLAPPED record) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // Tested first, so the planned failure comes even where the mask or a second wait would
          // be refused.
          if (device.waitsFail_ != 0) return Refused(device.waitsFail_);
          // A wait needs a mask, and a device takes only one wait at a time.
          if (device.mask_ == 0 || device.wait_) return Refused(ERROR_INVALID_PARAMETER);
          Begin(record);
          // Input that came while no wait was pending was noted in history_; reporting it here
          // keeps the event from being lost between two waits.
          if ((device.history_ & device.mask_) != 0) {
            *events = device.history_ & device.mask_;
            device.history_ = 0;
            ++device.waitsAtOnce_;
            return AtOnce(record, 0, nullptr);
          }
          CommDevice::Pending wait;
          wait.kind = CommDevice::Operation::kWait;
          wait.record = record;
          // The caller's variable is written when the wait ends, so it has to live until then.
          wait.events = events;
          device.wait_ = std::move(wait);
          ++device.waitsPending_;
          device.Begun(CommDevice::Operation::kWait);
          Model().Wake();
          return Pends(nullptr);
        },
        [&] { return Next().WaitCommEvent(handle, events, record); });
  }

  static BOOL WINAPI SetCommMask(HANDLE handle, DWORD mask) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // Setting a mask, even the same one, ends a pending wait as a success with no events. A
          // hanging wait stays pending.
          if (device.wait_ && !device.waitsHang_) {
            *device.wait_->events = 0;
            device.Complete(device.wait_, 0);
          }
          device.mask_ = mask;
          // Events noted under the old mask are dropped, so the next wait reports only what comes
          // after this call.
          device.history_ = 0;
          return TRUE;
        },
        [&] { return Next().SetCommMask(handle, mask); });
  }

  static BOOL WINAPI ClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // Reading the errors clears them, which is what lets reads and writes go on under
          // fAbortOnError.
          if (errors != nullptr) *errors = std::exchange(device.errors_, 0);
          if (status != nullptr) {
            *status = COMSTAT{};
            status->cbInQue = static_cast<DWORD>(device.input_.size());
            // A pending write counts in full, since its bytes are marked done only when it ends.
            status->cbOutQue =
                device.write_ ? static_cast<DWORD>(device.write_->count - device.write_->done)
                              : 0;
          }
          return TRUE;
        },
        [&] { return Next().ClearCommError(handle, errors, status); });
  }

  static BOOL WINAPI PurgeComm(HANDLE handle, DWORD flags) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          device.purges_.push_back(flags);
          // An aborted read still reports the bytes it had taken; clearing the input does not
          // bring them back or take them away.
          if ((flags & PURGE_RXABORT) != 0)
            device.Complete(device.read_, ERROR_OPERATION_ABORTED);
          if ((flags & PURGE_TXABORT) != 0)
            device.Complete(device.write_, ERROR_OPERATION_ABORTED);
          if ((flags & PURGE_RXCLEAR) != 0) device.input_.clear();
          return TRUE;
        },
        [&] { return Next().PurgeComm(handle, flags); });
  }

  static BOOL WINAPI SetupComm(HANDLE handle, DWORD input, DWORD output) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // Limits what Arrive can queue; the output size is not used.
          device.inputQueueSize_ = input;
          return TRUE;
        },
        [&] { return Next().SetupComm(handle, input, output); });
  }

  static BOOL WINAPI SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // Used when a read or write begins, so one already pending keeps its old deadline.
          device.timeouts_ = *timeouts;
          return TRUE;
        },
        [&] { return Next().SetCommTimeouts(handle, timeouts); });
  }

  static BOOL WINAPI GetCommState(HANDLE handle, LPDCB dcb) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          *dcb = device.dcb_;
          return TRUE;
        },
        [&] { return Next().GetCommState(handle, dcb); });
  }

  static BOOL WINAPI SetCommState(HANDLE handle, LPDCB dcb) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          // A refused block leaves the former settings in force.
          if (!Settable(*dcb)) return Refused(ERROR_INVALID_PARAMETER);
          device.dcb_ = *dcb;
          return TRUE;
        },
        [&] { return Next().SetCommState(handle, dcb); });
  }

  static BOOL WINAPI EscapeCommFunction(HANDLE handle, DWORD function) {
    return OnDevice(
        handle,
        [&](CommDevice& device) {
          if (!KnownEscape(function)) return Refused(ERROR_INVALID_PARAMETER);
          device.escapes_.push_back(function);
          return TRUE;
        },
        [&] { return Next().EscapeCommFunction(handle, function); });
  }
};

// ---- A device ---------------------------------------------------------------------------

CommDevice::CommDevice(CommDriverModel& model, std::string name)
    : model_(model), name_(std::move(name)), dcb_(DefaultState()) {}

// Answers 0 if the device takes calls, else the error to fail them with. A handle opened before a
// removal stays dead after PlugIn, until it is closed. Needs the lock held.
DWORD CommDevice::Usable(HANDLE handle) {
  if (handle != handle_ || handle_ == nullptr) return ERROR_INVALID_HANDLE;
  if (!present_ || handleDead_) {
    ++callsSinceRemoval_;
    return goneCode_;
  }
  return 0;
}

// Ends an operation, if there is one, with the lock held. The event is set last, once the record
// and the stored result are ready for the thread it wakes.
void CommDevice::Complete(std::optional<Pending>& operation, DWORD code) {
  if (!operation) return;
  OVERLAPPED* record = operation->record;
  const auto done = static_cast<DWORD>(operation->done);
  record->InternalHigh = done;
  record->Internal = code == 0 ? 0 : kStatusUnsuccessful;
  model_.results_[record] = {code, done};
  operation.reset();
  if (record->hEvent != nullptr) ::SetEvent(record->hEvent);
}

// Takes from the front of the queue, and nothing when it is empty.
std::size_t CommDevice::TakeInput(unsigned char* into, std::size_t count) {
  const std::size_t taken = std::min(count, input_.size());
  std::copy_n(input_.begin(), taken, into);
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(taken));
  return taken;
}

// Passes new input first to a pending read and reports an event only for what is left. If 6 bytes
// come for a read of 4, the read ends and the other 2 raise EV_RXCHAR. Needs the lock held.
void CommDevice::Deliver() {
  // A scripted read is passed over: it ends by its deadline alone.
  if (read_ && !read_->scripted) {
    read_->done += TakeInput(read_->into + read_->done, read_->count - read_->done);
    if (read_->done == read_->count || (read_->firstByteEnds && read_->done > 0)) {
      Complete(read_, 0);
    }
  }
  if (!input_.empty() && (mask_ & EV_RXCHAR) != 0) {
    if (wait_) {
      *wait_->events = EV_RXCHAR;
      Complete(wait_, 0);
    } else {
      // No wait is pending, so the event is kept for the next WaitCommEvent.
      history_ |= EV_RXCHAR;
    }
  }
}

// Turns a removal planned for this kind of operation into a deadline. The plan is used up, so
// later operations of the kind do not remove the device again.
void CommDevice::Begun(Operation kind) {
  if (!removal_ || removal_->during != kind) return;
  removeAt_ = {Clock::now() + std::chrono::milliseconds(removal_->delayMs), removal_->code};
  removal_.reset();
}

// Marks the device gone and ends whatever runs on it, a hanging wait included. handle_ is kept, so
// later calls still find the device and fail with `code` instead of going on to the next table.
void CommDevice::RemoveNow(DWORD code) {
  present_ = false;
  goneCode_ = code;
  handleDead_ = handle_ != nullptr;
  input_.clear();
  Complete(read_, code);
  Complete(write_, code);
  Complete(wait_, code);
}

// The earliest moment at which Expire has work, or time_point::max() when nothing is planned.
// Waits have no deadline of their own.
CommDevice::Clock::time_point CommDevice::NextDeadline() const {
  auto next = Clock::time_point::max();
  for (const auto* operation : {&read_, &write_}) {
    if (*operation) next = std::min(next, (*operation)->endAt);
  }
  for (const auto& arrival : arrivals_) next = std::min(next, arrival.first);
  if (removeAt_) next = std::min(next, removeAt_->first);
  return next;
}

// Does what is due at `now`, with the lock held. Arrivals go before the read's time-out, so a byte
// due at the same moment still counts for that read.
void CommDevice::Expire(Clock::time_point now) {
  if (removeAt_ && removeAt_->first <= now) {
    RemoveNow(removeAt_->second);
    removeAt_.reset();
  }
  // Arrivals are kept in the order they were planned, not by time, so the whole list is gone
  // through.
  for (auto arrival = arrivals_.begin(); arrival != arrivals_.end();) {
    if (arrival->first > now) {
      ++arrival;
      continue;
    }
    // Moved out first, because the erase destroys the entry.
    const Bytes bytes = std::move(arrival->second);
    arrival = arrivals_.erase(arrival);
    // Planned arrivals are not held to the input queue's size and raise no overflow.
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    Deliver();
  }
  if (read_ && read_->endAt <= now) {
    if (read_->scripted) {
      // Takes what is in the queue at this moment, which may be less than atMost, or nothing.
      read_->done = TakeInput(read_->into, std::min(read_->count, read_->atMost));
    }
    Complete(read_, 0);  // a time-out is a success with the bytes that came
  }
  if (write_ && write_->endAt <= now) {
    // Only a scripted write puts bytes on the line here; held output that times out ends as a
    // success with a count of 0.
    if (write_->scripted) {
      write_->done = std::min(write_->count, write_->atMost);
      line_.insert(line_.end(), write_->from.begin(),
                   write_->from.begin() + static_cast<std::ptrdiff_t>(write_->done));
    }
    Complete(write_, 0);
  }
}

void CommDevice::Arrive(const Bytes& bytes, DWORD errors) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  if (!present_ || handle_ == nullptr) return;  // nobody listens
  errors_ |= errors;
  for (const unsigned char byte : bytes) {
    // The limit holds even with a read pending, as Deliver runs after the loop. With a queue of 4,
    // six bytes leave 4 and CE_RXOVER.
    if (input_.size() >= inputQueueSize_) {
      errors_ |= CE_RXOVER;
      break;
    }
    input_.push_back(byte);
  }
  Deliver();
}

// The wake makes the driver thread work out its deadline anew; otherwise it could sleep past this
// arrival.
void CommDevice::ArriveAfter(int milliseconds, const Bytes& bytes) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  arrivals_.emplace_back(Clock::now() + std::chrono::milliseconds(milliseconds), bytes);
  model_.Wake();
}

// Returns a copy, as the driver thread may add to the line once the lock is free. The other
// getters do the same.
Bytes CommDevice::Line() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return line_;
}

// Takes effect before it returns, on the calling thread; RemoveDuring leaves the removal to the
// driver thread.
void CommDevice::Remove(DWORD code) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  RemoveNow(code);
}

// Applies to the next operation of `kind` that pends, not to one already running or one that ends
// within its call. A second plan replaces the first.
void CommDevice::RemoveDuring(Operation kind, DWORD code, int delayMs) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  removal_ = Removal{kind, code, delayMs};
}

// Does not revive a handle from before the removal; the port must be closed and opened again. The
// line settings return to the defaults.
void CommDevice::PlugIn() {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  present_ = true;
  input_.clear();
  errors_ = 0;
  dcb_ = DefaultState();
}

// Stays true after a removal until the dead handle is closed.
bool CommDevice::IsOpen() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return handle_ != nullptr;
}

// Holds for one read, which then pends even if its bytes are already in the queue.
void CommDevice::NextReadPends(int afterMs, std::size_t atMost) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  nextReadPends_ = {afterMs, atMost};
}

// The next `count` writes each pend for `afterMs` and send at most `atMost` bytes; they go before
// held output.
void CommDevice::NextWritesPend(int count, int afterMs, std::size_t atMost) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  writesToPend_ = count;
  writePendMs_ = afterMs;
  writeAtMost_ = atMost;
}

void CommDevice::HoldOutput(bool held) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  outputHeld_ = held;
  // Letting go sends the waiting write whole, at once. A scripted write keeps its own deadline and
  // its limit.
  if (!held && write_ && !write_->scripted) {
    line_.insert(line_.end(), write_->from.begin(), write_->from.end());
    write_->done = write_->count;
    Complete(write_, 0);
  }
}

void CommDevice::ErrorBeforeNextRead(DWORD errors) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  errorBeforeRead_ = errors;
}

// Holds for every wait until it is set back to 0.
void CommDevice::WaitsFailAtOnce(DWORD code) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  waitsFail_ = code;
}

// A hanging wait outlives a cancel, a new mask and the closing of its handle, but input or a
// removal still ends it.
void CommDevice::HangWaits(bool hang) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  waitsHang_ = hang;
}

// Sets the block without the checks of SetCommState, so a test can start from settings the driver
// would refuse.
void CommDevice::StartState(const DCB& dcb) {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  dcb_ = dcb;
}

DWORD CommDevice::Mask() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return mask_;
}

DCB CommDevice::State() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return dcb_;
}

COMMTIMEOUTS CommDevice::Timeouts() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return timeouts_;
}

std::vector<DWORD> CommDevice::Purges() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return purges_;
}

std::vector<DWORD> CommDevice::Escapes() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return escapes_;
}

// Counts calls that failed in Usable because the device was gone. Closing, cancelling and asking
// for a result are not among them, and PlugIn does not start the count again.
int CommDevice::CallsSinceRemoval() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return callsSinceRemoval_;
}

// A running total of waits that had to pend, not the number pending now.
int CommDevice::waitsPending() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return waitsPending_;
}

// Waits that were answered from the noted events without pending.
int CommDevice::waitsAtOnce() const {
  const std::lock_guard<std::mutex> hold(model_.guard_);
  return waitsAtOnce_;
}

// ---- The model ---------------------------------------------------------------------------

CommDriverModel::CommDriverModel(Win32Calls& calls) : calls_(calls), next_(calls) {
  // Set before any entry is replaced, as every entry goes through it.
  activeModel = this;
  calls_.CreateFileA = ModelCalls::CreateFileA;
  calls_.CloseHandle = ModelCalls::CloseHandle;
  calls_.CancelIoEx = ModelCalls::CancelIoEx;
  calls_.GetOverlappedResult = ModelCalls::GetOverlappedResult;
  calls_.ReadFile = ModelCalls::ReadFile;
  calls_.WriteFile = ModelCalls::WriteFile;
  calls_.WaitCommEvent = ModelCalls::WaitCommEvent;
  calls_.SetCommMask = ModelCalls::SetCommMask;
  calls_.ClearCommError = ModelCalls::ClearCommError;
  calls_.PurgeComm = ModelCalls::PurgeComm;
  calls_.SetupComm = ModelCalls::SetupComm;
  calls_.SetCommTimeouts = ModelCalls::SetCommTimeouts;
  calls_.GetCommState = ModelCalls::GetCommState;
  calls_.SetCommState = ModelCalls::SetCommState;
  calls_.EscapeCommFunction = ModelCalls::EscapeCommFunction;
  // Started last, when the pointer and the table are complete.
  driver_ = std::thread([this] { Drive(); });
}

// No call may be in progress or come in meanwhile. The thread is joined before the table is put
// back and the pointer cleared.
CommDriverModel::~CommDriverModel() {
  {
    const std::lock_guard<std::mutex> hold(guard_);
    // Set under the lock, so the driver thread cannot test the flag and then miss the
    // notification.
    stopping_ = true;
  }
  changed_.notify_all();
  driver_.join();
  calls_ = next_;
  activeModel = nullptr;
}

CommDevice& CommDriverModel::AddDevice(const std::string& name) {
  const std::lock_guard<std::mutex> hold(guard_);
  // Each device has its own allocation, so the reference handed out stays valid when the list
  // grows.
  devices_.push_back(std::unique_ptr<CommDevice>(new CommDevice(*this, name)));
  return *devices_.back();
}

// A null name matches no device, so the call goes on to the next table. Needs the lock held.
CommDevice* CommDriverModel::ByName(const char* name) {
  for (const auto& device : devices_) {
    if (name != nullptr && device->name_ == name) return device.get();
  }
  return nullptr;
}

CommDevice* CommDriverModel::ByHandle(HANDLE handle) {
  for (const auto& device : devices_) {
    // A closed device has a null handle_; without the null test, a call with a null handle would
    // land on it.
    if (handle != nullptr && device->handle_ == handle) return device.get();
  }
  return nullptr;
}

void CommDriverModel::Wake() { changed_.notify_all(); }

// The driver thread holds the lock except while it waits, so a deadline set by a call is either
// seen here or announced by Wake during the wait.
void CommDriverModel::Drive() {
  std::unique_lock<std::mutex> hold(guard_);
  while (!stopping_) {
    auto next = Clock::time_point::max();
    for (const auto& device : devices_) next = std::min(next, device->NextDeadline());
    // Nothing is planned on any device, so only Wake or the destructor ends this wait.
    if (next == Clock::time_point::max()) {
      changed_.wait(hold);
    } else {
      changed_.wait_until(hold, next);
    }
    // The time is read after waking and Expire tests each deadline against it, so an early or
    // needless wake-up changes nothing.
    const auto now = Clock::now();
    for (const auto& device : devices_) device->Expire(now);
  }
}

}  // namespace zepra::testing
