// Reading a fuzz input as the host's script.
#include "fuzz/support/host_script.h"

namespace zepra::fuzz {
namespace {

constexpr unsigned char kDle = 0x10;
constexpr platform::ErrorCode kConnectionReset = platform::kWsaConnectionReset;

// Appends to both the flat `hostBytes` and the event list, so the bytes events joined in order
// always equal `hostBytes`. Bytes beyond the stream limit are dropped, and since `hostBytes` never
// exceeds that limit, the subtraction for `room` cannot wrap.
void AddBytes(HostScript& script, const std::string& bytes) {
  const std::size_t room = kLongestHostStream - script.hostBytes.size();
  const std::string taken = bytes.substr(0, room);
  if (taken.empty()) return;
  script.hostBytes += taken;
  // Neighbouring bytes join one event, so a run goes to the sockets as a single send; only a read
  // failure between them starts another.
  if (script.events.empty() || script.events.back().kind != HostScript::Event::kBytes) {
    script.events.push_back({HostScript::Event::kBytes, {}, 0});
  }
  script.events.back().bytes += taken;
}

void AddReadFailure(HostScript& script, platform::ErrorCode error) {
  script.events.push_back({HostScript::Event::kReadFails, {}, error});
}

}  // namespace

HostScript ReadHostScript(const std::uint8_t* data, std::size_t size) {
  HostScript script;
  // 0x80 gives call 1 and 0xFF gives call 128, so 0 stays free to mean none.
  if (size > 0 && data[0] >= 0x80) script.failedCall = data[0] - 0x80 + 1;
  if (size > 1) script.variant = data[1];
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] != kDle) {
      AddBytes(script, std::string(1, static_cast<char>(data[i])));
      continue;
    }
    // Steps onto the escape letter; a DLE that ends the input adds nothing.
    if (++i == size) break;
    switch (data[i]) {
      case kDle:
        AddBytes(script, std::string(1, static_cast<char>(kDle)));
        break;
      case 'B':
        AddReadFailure(script, platform::kWsaWouldBlock);
        break;
      case 'I':
        AddReadFailure(script, platform::kWsaInterrupted);
        break;
      case 'E':
        AddReadFailure(script, kConnectionReset);
        break;
      case 'C':
        return script;
      case 'S':
        script.closes = false;
        return script;
      case 'R':
        // Count byte 2 with 'A' adds "AAA"; 0xFF adds 256 bytes. If either operand is missing
        // nothing is added, and the skip below ends the loop.
        if (i + 2 < size) {
          AddBytes(script, std::string(data[i + 1] + 1u, static_cast<char>(data[i + 2])));
        }
        i += 2;
        break;
      default:
        break;
    }
  }
  return script;
}

void PlayHostScript(const HostScript& script, testing::FakeCalls& calls,
                    testing::FakeSockets& sockets) {
  calls.FailCallNumber(script.failedCall);
  for (const auto& event : script.events) {
    if (event.kind == HostScript::Event::kBytes) {
      sockets.PeerSends(event.bytes);
    } else {
      sockets.ReadFails(event.error);
    }
  }
  if (script.closes) sockets.PeerCloses();
}

}  // namespace zepra::fuzz
