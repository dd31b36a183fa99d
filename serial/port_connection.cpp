// Opening and closing a serial port by number.
#include "serial/port_connection.h"

#include <cstdio>

#include "platform/mutex.h"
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
void CloseLockedPort(const SerialLink& link, int port) {
  platform::SerialApi& serial = link.devices;
  const platform::DeviceHandle device = link.ports.MarkClosing(port);
  serial.SetEventMask(device, 0);
  platform::MutexLock writing(link.ports.WriteLock(port));
  platform::MutexLock reading(link.ports.ReadLock(port));
  serial.EscapeFunction(device, platform::kEscapeClearDtr);
  serial.Purge(device, kPurgeAll);
  serial.Close(device);
  link.ports.Empty(port);
}

// Opens the device and enters it in the table, with the port's connection lock held.
// kUnavailable when the device would not open (the table unchanged, no box yet).
OpenResult OpenDevice(const SerialLink& link, int port, const LineSettings& settings) {
  platform::SerialApi& serial = link.devices;
  platform::MutexLock connecting(link.ports.ConnectionLock(port));
  char devicePath[16];
  std::snprintf(devicePath, sizeof devicePath, kDevicePathFormat, port);
  // A port already in the table is in use: fail as the device itself would, without
  // asking it, so that no platform that lets a device be opened twice can make the
  // table lose the first handle.
  const platform::DeviceHandle device = link.ports.Handle(port) == platform::kNoDevice
                                            ? serial.Open(devicePath)
                                            : platform::kNoDevice;
  if (device == platform::kNoDevice) return {OpenEnd::kUnavailable};

  // Unchecked: a device that refuses one of them is opened all the same.
  serial.SetEventMask(device, platform::kEventRxChar);
  serial.SetQueueSizes(device, kQueueSize, kQueueSize);
  serial.Purge(device, kPurgeAll);
  serial.SetTimeouts(device, kTimeouts);
  link.ports.Store(port, device);

  platform::SerialState state;
  serial.GetState(device, state);  // unchecked: the fields set below are what count
  ApplyLineSettings(settings, state);
  const int applied = serial.SetState(device, state);
  if (applied != 0) return {OpenEnd::kOpened, applied};
  CloseLockedPort(link, port);
  return {OpenEnd::kSettingsRefused};
}

}  // namespace

OpenResult OpenPort(const SerialLink& link, int port, int baudRate, int byteSize,
                    const char* parityText, const char* stopBitsText) {
  if (!IsPortNumber(port)) return {OpenEnd::kRefused};
  const auto settings = ChooseLineSettings(baudRate, byteSize, parityText, stopBitsText);
  if (!settings) return {OpenEnd::kRefused};
  const OpenResult opened = OpenDevice(link, port, *settings);
  if (opened.end != OpenEnd::kUnavailable) return opened;
  // Shown once the port's lock is given back: a box waits for the user.
  char portName[8];
  std::snprintf(portName, sizeof portName, kPortNameFormat, port);
  link.system.ShowMessageBox(nullptr, portName, kPortOpenErrorCaption, platform::kMessageBoxOk);
  return opened;
}

void ClosePort(const SerialLink& link, int port) {
  if (!IsPortNumber(port)) return;
  platform::MutexLock connecting(link.ports.ConnectionLock(port));
  CloseLockedPort(link, port);
}

}  // namespace zepra::serial
