// Windows: the platform codes are the system's own; nothing stands behind them.
#include "platform/system_error.h"

namespace zepra::platform {

SystemError TakeSystemErrorBehind(ErrorCode) { return {}; }

}  // namespace zepra::platform
