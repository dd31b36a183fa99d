// The line settings of a COM port, and the port held open.
#include "tools/zepra_cli/serial_line.h"

#include <algorithm>
#include <iterator>

#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The rates, parities and stop bits that OpenConnection takes.
constexpr long kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,  9600,
                               14400, 19200, 38400, 56000, 128000, 256000};
constexpr const char* kBaudForm =
    "one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000";

}  // namespace

std::optional<LineSettings> ReadLineSettings(const Arguments& arguments, int port,
                                             std::string& error) {
  const auto baud = NumberOption(arguments, "baud", 1, 256000, 9600, error, kBaudForm);
  if (!baud) return std::nullopt;
  if (std::find(std::begin(kBaudRates), std::end(kBaudRates), *baud) == std::end(kBaudRates)) {
    error = BadValue(std::to_string(*baud), "--baud", kBaudForm);
    return std::nullopt;
  }
  const auto bits = NumberOption(arguments, "bits", 4, 8, 8, error, "data bits 4 to 8");
  if (!bits) return std::nullopt;
  const std::string parity = arguments.Value("parity").value_or("N");
  if (parity.size() != 1 || std::string("NOEMSnoems").find(parity) == std::string::npos) {
    error = BadValue(parity, "--parity", "N, O, E, M or S");
    return std::nullopt;
  }
  const std::string stopBits = arguments.Value("stop").value_or("1");
  if (stopBits != "1" && stopBits != "1.5" && stopBits != "2") {
    error = BadValue(stopBits, "--stop", "1, 1.5 or 2");
    return std::nullopt;
  }
  return LineSettings{port, static_cast<int>(*baud), static_cast<int>(*bits), parity, stopBits};
}

std::string LineSettingsText(const LineSettings& line) {
  return std::to_string(line.baud) + " baud, " + std::to_string(line.bits) + " bits, parity " +
         line.parity + ", stop bits " + line.stopBits;
}

OpenPort::OpenPort(const LineSettings& line) : port_(line.port) {
  open_ = OpenConnection(nullptr, line.port, line.baud, line.bits, line.parity.c_str(),
                         line.stopBits.c_str()) != 0;
}

OpenPort::~OpenPort() {
  if (open_) CloseConnection(nullptr, port_);
}

}  // namespace zepra::tools::cli
