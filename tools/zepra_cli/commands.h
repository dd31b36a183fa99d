// The subcommands of zepra, one group per file.
#pragma once

#include "tools/zepra_cli/cli_arguments.h"

namespace zepra::tools::cli {

extern const Command kApproveCommand;      // host_commands.cpp
extern const Command kFramedCommand;       // host_commands.cpp
extern const Command kPingCommand;         // ping_command.cpp
extern const Command kSendFileCommand;     // file_commands.cpp
extern const Command kReceiveFileCommand;  // file_commands.cpp
extern const Command kCrcCommand;          // check_commands.cpp
extern const Command kLrcCommand;          // check_commands.cpp
extern const Command kHangulCommand;       // hangul_command.cpp
extern const Command kCardCommand;         // card_command.cpp
extern const Command kSerialCommand;       // serial_commands.cpp
extern const Command kDoctorCommand;       // doctor_command.cpp

}  // namespace zepra::tools::cli
