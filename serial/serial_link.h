// SerialLink: everything the serial functions reach outside themselves, handed in whole by
// each export (exports/serial_exports.cpp), so that no serial function looks the platform
// up and a test hands in its fakes the same way.
#pragma once

#include "platform/serial_api.h"
#include "platform/system_api.h"

namespace zepra::serial {

class PortTable;

struct SerialLink {
  platform::SerialApi& devices;  // the COM ports' device calls
  platform::SystemApi& system;   // the clock, pauses, message boxes, debug text
  PortTable& ports;              // the ports that earlier calls opened
};

}  // namespace zepra::serial
