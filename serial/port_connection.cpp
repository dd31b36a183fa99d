// Opening and closing a serial port by number.
#include "serial/port_connection.h"

#include <cstdio>

#include "platform/platform.h"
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
constexpr platform::SerialTimeouts kTimeouts{0xFFFFFFFF, 0, 1000, 0, 1000};

}  // namespace

int OpenConnection(platform::WindowHandle, int port, int baudRate, int byteSize,
                   const char* parityText, const char* stopBitsText) {
  if (!IsPortNumber(port)) return 0;
  const auto settings = ChooseLineSettings(baudRate, byteSize, parityText, stopBitsText);
  if (!settings) return 0;

  platform::SerialApi& serial = platform::Serial();
  char devicePath[16];
  std::snprintf(devicePath, sizeof devicePath, kDevicePathFormat, port);
  // A port already in the table is in use: fail as the device itself would, without
  // asking it, so that no platform that lets a device be opened twice can make the
  // table lose the first handle.
  const platform::DeviceHandle device = Ports().Handle(port) == platform::kNoDevice
                                            ? serial.Open(devicePath)
                                            : platform::kNoDevice;
  if (device == platform::kNoDevice) {
    char portName[8];
    std::snprintf(portName, sizeof portName, kPortNameFormat, port);
    platform::System().ShowMessageBox(nullptr, portName, kPortOpenErrorCaption,
                                      platform::kMessageBoxOk);
    return 0;
  }

  serial.SetEventMask(device, platform::kEventRxChar);
  serial.SetQueueSizes(device, kQueueSize, kQueueSize);
  serial.Purge(device, kPurgeAll);
  serial.SetTimeouts(device, kTimeouts);
  Ports().Store(port, device);

  platform::SerialState state;
  serial.GetState(device, state);  // unchecked: the fields set below are what count
  ApplyLineSettings(*settings, state);
  const int applied = serial.SetState(device, state);
  if (applied == 0) {
    CloseConnection(nullptr, port);
    return 0;
  }
  return applied;
}

int CloseConnection(platform::WindowHandle, int port) {
  if (!IsPortNumber(port)) return 1;
  platform::SerialApi& serial = platform::Serial();
  const platform::DeviceHandle device = Ports().Handle(port);
  serial.SetEventMask(device, 0);
  serial.EscapeFunction(device, platform::kEscapeClearDtr);
  serial.Purge(device, kPurgeAll);
  serial.Close(device);
  Ports().Empty(port);
  return 1;
}

}  // namespace zepra::serial
