// zepra serial: the terminal link through the serial exports, as a list of steps on one
// open port: messages (VBWriteCommBlock, VBReadComm), raw blocks (WriteCommBlock,
// ReadCommBlock) and the message wait (ReadComm).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tools/common/bytes.h"
#include "tools/zepra_cli/cli_output.h"
#include "tools/zepra_cli/commands.h"
#include "tools/zepra_cli/serial_line.h"
#include "zepra.h"

namespace zepra::tools::cli {
namespace {

// The options of the command, besides --help and --json.
constexpr OptionRule kSerialOptions[] = {
    Valued("port"), Valued("baud"), Valued("bits"), Valued("parity"),
    Valued("stop"), Valued("max"),  Flag("hex"),    Flag("show-card-data")};

constexpr std::size_t kLongestMessage = 1023;  // VBWriteCommBlock's room
constexpr std::size_t kReadArea = 1024;        // VBReadComm's longest message
// Ten minutes. The number is repeated in the error text of the wait step.
constexpr long kLongestWaitMs = 600000;
// One parsed step. `bytes` is filled only for write, exchange and write-block; a wait keeps its
// milliseconds as checked text in `argument`.
struct Step {
  std::string action;
  std::string argument;  // the message, the block, or the milliseconds
  Bytes bytes;           // the message or block to write
};

// The steps in the order given; false with `error` set for an unknown one or a bad argument.
bool ReadSteps(const std::vector<std::string>& words, bool hex, std::vector<Step>& steps,
               std::string& error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    Step step{words[i], "", ""};
    const bool writes =
        step.action == "write" || step.action == "exchange" || step.action == "write-block";
    const bool takesArgument = writes || step.action == "wait";
    // Steps with an argument are known by now, so only the four without one are left to compare.
    if (!takesArgument && step.action != "open" && step.action != "read" &&
        step.action != "read-block" && step.action != "read-comm") {
      error = "unknown step \"" + step.action +
              "\": expected open, write MESSAGE, read, exchange MESSAGE, write-block DATA, "
              "read-block, read-comm or wait MS";
      return false;
    }
    if (takesArgument) {
      if (i + 1 >= words.size()) {
        error = step.action + (step.action == "wait" ? " needs milliseconds" : " needs data");
        return false;
      }
      // Moves the loop past the argument, which is therefore never taken for a step: "write read"
      // sends the word read and reads nothing.
      step.argument = words[++i];
    }
    if (writes) {
      // --hex changes write-block alone: 0231 becomes the two bytes 02 and 31. The messages of
      // write and exchange stay typed text even with the option.
      if (hex && step.action == "write-block") {
        const auto bytes = HexToBytes(step.argument);
        if (!bytes) {
          error = "bad data " + QuotedInError(step.argument) +
                  " for write-block: expected hex (0231)";
          return false;
        }
        step.bytes = *bytes;
      } else if (!TypedTextToCp949(step.argument, step.bytes, error)) {
        return false;
      }
      // Measured after conversion, so it counts the bytes handed to the library. Raw blocks are
      // held to the same limit as messages.
      if (step.bytes.size() > kLongestMessage) {
        error = step.action + " takes at most 1023 bytes (" +
                std::to_string(step.bytes.size()) + " given)";
        return false;
      }
    }
    if (step.action == "wait") {
      // Digits only: no sign, no spaces.
      if (step.argument.find_first_not_of("0123456789") != std::string::npos ||
          !WholeNumber(step.argument, 0, kLongestWaitMs)) {
        error = BadValue(step.argument, "wait", "milliseconds 0 to 600000");
        return false;
      }
    }
    steps.push_back(step);
  }
  // The steps are all checked before RunSerial opens the port, so a mistake in the last one means
  // that nothing has been written to the terminal.
  if (steps.empty()) error = "give at least one step";
  return !steps.empty();
}

// Each step's call: false when the library reported a failure; adds to the step's JSON.
bool WriteMessage(const Step& step, const LineSettings& line, const OutputMode& mode,
                  JsonObject& json) {
  const int result = VBWriteCommBlock(nullptr, step.bytes.data(),
                                      static_cast<int>(step.bytes.size()), line.port);
  // Printed whatever the result was: after a failure the line shows what was to be written, and
  // the error follows it.
  PrintBytes("written with VBWriteCommBlock (an LRC byte follows on the line)", step.bytes,
             mode);
  json.Add("function", "VBWriteCommBlock").Add("result", result);
  json.AddJson("data", BytesJson(step.bytes, mode));
  if (result != 1) PrintError("zepra serial: VBWriteCommBlock failed");
  return result == 1;
}

bool ReadMessage(const LineSettings& line, const OutputMode& mode, JsonObject& json) {
  // The extra byte leaves room for a closing zero after the longest message.
  std::vector<char> target(kReadArea + 1, '\0');
  const int count = VBReadComm(nullptr, line.port, target.data());
  // A separate object, because in an exchange the step's JSON already has the write's "function",
  // "result" and "data"; the read's go under "read" and do not collide with them.
  JsonObject read;
  read.Add("function", "VBReadComm").Add("result", count);
  // Zero is a success with an empty message; only a negative count means that none came.
  const bool good = count >= 0;
  if (!good) {
    PrintError("zepra serial: VBReadComm: no message from the terminal (gave up waiting)");
  } else {
    const std::string_view message(target.data(), static_cast<std::size_t>(count));
    PrintBytes("read with VBReadComm (converted to code page 949, ACK sent)", message, mode);
    read.AddJson("data", BytesJson(message, mode));
  }
  json.AddJson("read", read.Text());
  return good;
}

// Sends the bytes without recoding or an LRC, in contrast to WriteMessage; the caller supplies any
// framing the terminal needs.
bool WriteBlock(const Step& step, const LineSettings& line, const OutputMode& mode,
                JsonObject& json) {
  const int result = WriteCommBlock(nullptr, step.bytes.data(),
                                    static_cast<int>(step.bytes.size()), line.port);
  PrintBytes("written with WriteCommBlock (as they are)", step.bytes, mode);
  json.Add("function", "WriteCommBlock").Add("result", result);
  json.AddJson("data", BytesJson(step.bytes, mode));
  if (result != 1) PrintError("zepra serial: WriteCommBlock failed");
  return result == 1;
}

// Returns nothing, so this step cannot end the run: finding no data is an ordinary answer, and a
// negative count shows only in "result".
void ReadBlock(const LineSettings& line, long readMost, const OutputMode& mode,
               JsonObject& json) {
  // ReadCommBlock clears the first 4 bytes of its buffer and writes up to `maximum`.
  std::vector<char> buffer(static_cast<std::size_t>(std::max(readMost, 4L)), '\0');
  const int count =
      ReadCommBlock(nullptr, buffer.data(), static_cast<int>(readMost), line.port);
  // A negative count becomes an empty block; cast directly it would turn into a huge length.
  const std::string_view block(buffer.data(), static_cast<std::size_t>(std::max(count, 0)));
  PrintBytes("read with ReadCommBlock (what had arrived)", block, mode);
  json.Add("function", "ReadCommBlock")
      .Add("result", count)
      .AddJson("data", BytesJson(block, mode));
}

bool WaitForMessage(const LineSettings& line, const OutputMode& mode, JsonObject& json) {
  // No buffer is passed because only the length is wanted. To see a message's text, use the read
  // step.
  const int count = ReadComm(nullptr, line.port, nullptr);
  json.Add("function", "ReadComm").Add("result", count);
  if (count < 0) {
    PrintError("zepra serial: ReadComm: no message up to ETX (gave up waiting)");
    return false;
  }
  PrintLine(mode, "ReadComm: a message of " + std::to_string(count) +
                      " bytes up to ETX arrived (ReadComm hands out only its length)");
  return true;
}

// Runs one step; false when the library reported a failure. Adds the step's JSON.
bool RunStep(const Step& step, const LineSettings& line, long readMost, const OutputMode& mode,
             std::string& stepsJson) {
  JsonObject json;
  json.Add("step", step.action);
  bool good = true;
  // An exchange passes through this test and the next one. The second also asks for `good`, so a
  // failed write is not followed by a wait for an answer.
  if (step.action == "write" || step.action == "exchange") {
    good = WriteMessage(step, line, mode, json);
  }
  if (good && (step.action == "read" || step.action == "exchange")) {
    good = ReadMessage(line, mode, json);
  }
  if (step.action == "write-block") {
    good = WriteBlock(step, line, mode, json);
  } else if (step.action == "read-block") {
    ReadBlock(line, readMost, mode, json);
  } else if (step.action == "read-comm") {
    good = WaitForMessage(line, mode, json);
  } else if (step.action == "wait") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(step.argument)));
  }
  // The entry is added for a failed step too, so the last one in the list shows where the run
  // stopped.
  if (!stepsJson.empty()) stepsJson += ",";
  stepsJson += json.Text();
  return good;
}

// Everything on the command line is checked before the port is touched; then the steps run in
// order until one fails. Usage errors return early and print no JSON, while a port that does not
// open still gets its object.
int RunSerial(const std::vector<std::string>& words) {
  Arguments arguments;
  if (auto done = ParseOrExplain(kSerialCommand, words, kSerialOptions, arguments)) {
    return *done;
  }
  std::string error;
  // nullopt in place of a default makes --port required; --max below falls back to 1024.
  const auto port =
      NumberOption(arguments, "port", 1, 10, std::nullopt, error, "a port number 1 to 10");
  if (!port) return UsageError(kSerialCommand, error);
  const std::optional<LineSettings> settings =
      ReadLineSettings(arguments, static_cast<int>(*port), error);
  if (!settings) return UsageError(kSerialCommand, error);
  const auto readMost =
      NumberOption(arguments, "max", 1, 65536, 1024, error, "a byte count 1 to 65536");
  if (!readMost) return UsageError(kSerialCommand, error);
  std::vector<Step> steps;
  if (!ReadSteps(arguments.positionals(), arguments.Has("hex"), steps, error)) {
    return UsageError(kSerialCommand, error);
  }
  const OutputMode mode{arguments.Has("json"), arguments.Has("show-card-data")};
  const LineSettings& line = *settings;
  JsonObject json;
  json.Add("command", "serial").Add("port", line.port).Add("baud", line.baud);
  // Lives until the function returns, so that all the steps share one open port and each early
  // return after this point releases it as well.
  OpenPort opened(line);
  if (!opened.open()) {
    PrintError("zepra serial: OpenConnection of port " + std::to_string(line.port) + " failed");
    // This object has no "steps" member, since none was tried.
    json.Add("open", false).Add("exit_status", kNotSent);
    PrintJson(mode, json);
    return kNotSent;
  }
  PrintLine(mode,
            "port " + std::to_string(line.port) + " open (" + LineSettingsText(line) + ")");
  std::string stepsJson;
  bool good = true;
  for (const Step& step : steps) {
    // Such a step leaves no entry in the JSON: "open" alone gives an empty list, and "open read"
    // gives one entry.
    if (step.action == "open") continue;  // the port is open for all the steps
    good = RunStep(step, line, *readMost, mode, stepsJson);
    // Later steps are neither run nor listed, as they usually build on the one that failed.
    if (!good) break;
  }
  json.Add("open", true).AddJson("steps", "[" + stepsJson + "]");
  // kNotSent serves here as plain status 1 for any failed step. It does not say that nothing was
  // written: an exchange whose message went out but got no answer ends with it too.
  json.Add("exit_status", good ? kComplete : kNotSent);
  PrintJson(mode, json);
  return good ? kComplete : kNotSent;
}

}  // namespace

// The limits in this text (ports 1 to 10, the --max option, the step names) are enforced in
// RunSerial and ReadSteps and must be kept in line with them.
const Command kSerialCommand = {
    "serial", "the terminal link (OpenConnection, messages, raw blocks)",
    "usage: zepra serial --port N [--baud B] [--bits 8] [--parity N] [--stop 1] [--max M]\n"
    "                    [--hex] [--show-card-data] [--json] STEP...\n"
    "  Opens port N (1 to 10), runs the steps in order and closes it. Steps:\n"
    "    open                 only open and close the port\n"
    "    write MESSAGE        VBWriteCommBlock: MESSAGE in Johab with its LRC (escapes\n"
    "                         \\x02, <ETX>; UTF-8 recoded to code page 949 first)\n"
    "    read                 VBReadComm: one message up to ETX, acknowledged with ACK\n"
    "    exchange MESSAGE     write, then read\n"
    "    write-block DATA     WriteCommBlock: the bytes as they are (hex with --hex)\n"
    "    read-block           ReadCommBlock: what has arrived, at most M bytes (--max)\n"
    "    read-comm            ReadComm: waits for a message up to ETX, gives its length\n"
    "    wait MS              pauses MS milliseconds\n"
    "  Exit status 1 when a step fails. On Linux port N is the device in ZEPRA_COM<N>\n"
    "  (default /dev/ttyS<N-1>). Terminal messages are masked unless --show-card-data.\n",
    RunSerial};

}  // namespace zepra::tools::cli
