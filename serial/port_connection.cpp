// Opening and closing a serial port by number.
#include "serial/port_connection.h"

#include <cstdio>
#include <optional>

#include "platform/mutex.h"
#include "platform/platform.h"
#include "serial/block_io.h"
#include "serial/line_settings.h"
#include "serial/port_table.h"
#include "serial/serial_texts.h"

namespace zepra::serial {
namespace {

// "COM10" is no name that CreateFileA opens; "\\.\COM10" is, and so is "\\.\COM1".
constexpr char kDevicePathFormat[] = "\\\\.\\COM%d";

constexpr std::uint32_t kQueueSize = 4096;
constexpr std::uint32_t kPurgeAll = platform::kPurgeTxAbort | platform::kPurgeRxAbort |
                                    platform::kPurgeTxClear | platform::kPurgeRxClear;
// A read returns what has arrived; reads and writes wait at most one second.
constexpr platform::SerialTimeouts kTimeouts{platform::kReadIntervalReturnWhatCame, 0,
                                             kReadTimeoutMs, 0, kWriteTimeoutMs};

// The close sequence, by a caller that holds the port's connection lock. The mask is
// cleared before the read and write locks are taken: on Windows that ends a reader's
// wait for input at once, and every reader gives up once it sees the port closing. A
// write in progress runs to its end (at most its pause and its time-out).
void ClosePort(int port) {
  platform::SerialApi& serial = platform::Serial();
  const platform::DeviceHandle device = Ports().MarkClosing(port);
  serial.SetEventMask(device, 0);
  platform::MutexLock writing(Ports().WriteLock(port));
  platform::MutexLock reading(Ports().ReadLock(port));
  serial.EscapeFunction(device, platform::kEscapeClearDtr);
  serial.Purge(device, kPurgeAll);
  serial.Close(device);
  Ports().Empty(port);
}

// Opens the device and enters it in the table, with the port's connection lock held.
// nullopt when the device would not open (the table unchanged); else the result of
// OpenConnection: the platform's success value of the line settings, 0 when the device
// refused them (closed again).
[[nodiscard]] std::optional<int> OpenPort(int port, const LineSettings& settings) {
  platform::SerialApi& serial = platform::Serial();
  platform::MutexLock connecting(Ports().ConnectionLock(port));
  char devicePath[16];
  std::snprintf(devicePath, sizeof devicePath, kDevicePathFormat, port);
  // A port already in the table is in use: fail as the device itself would, without
  // asking it, so that no platform that lets a device be opened twice can make the
  // table lose the first handle.
  const platform::DeviceHandle device = Ports().Handle(port) == platform::kNoDevice
                                            ? serial.Open(devicePath)
                                            : platform::kNoDevice;
  if (device == platform::kNoDevice) return std::nullopt;

  // Unchecked: a device that refuses one of them is opened all the same.
  serial.SetEventMask(device, platform::kEventRxChar);
  serial.SetQueueSizes(device, kQueueSize, kQueueSize);
  serial.Purge(device, kPurgeAll);
  serial.SetTimeouts(device, kTimeouts);
  Ports().Store(port, device);

  platform::SerialState state;
  serial.GetState(device, state);  // unchecked: the fields set below are what count
  ApplyLineSettings(settings, state);
  const int applied = serial.SetState(device, state);
  if (applied == 0) ClosePort(port);
  return applied;
}

}  // namespace

int OpenConnection(platform::WindowHandle, int port, int baudRate, int byteSize,
                   const char* parityText, const char* stopBitsText) {
  if (!IsPortNumber(port)) return 0;
  const auto settings = ChooseLineSettings(baudRate, byteSize, parityText, stopBitsText);
  if (!settings) return 0;
  const std::optional<int> opened = OpenPort(port, *settings);
  if (opened) return *opened;
  // Shown once the port's lock is given back: a box waits for the user.
  char portName[8];
  std::snprintf(portName, sizeof portName, kPortNameFormat, port);
  platform::System().ShowMessageBox(nullptr, portName, kPortOpenErrorCaption,
                                    platform::kMessageBoxOk);
  return 0;
}

int CloseConnection(platform::WindowHandle, int port) {
  if (!IsPortNumber(port)) return 1;
  platform::MutexLock connecting(Ports().ConnectionLock(port));
  ClosePort(port);
  return 1;
}

}  // namespace zepra::serial
