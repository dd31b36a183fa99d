// The process-wide PortTable.
#include "serial/port_table.h"

namespace zepra::serial {

PortTable& Ports() {
  static PortTable table;
  return table;
}

}  // namespace zepra::serial
