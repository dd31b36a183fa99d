// The terminal simulator's receive loop, checks and replies.
#include "tools/zepra_terminal/terminal_simulator.h"

#include <chrono>
#include <thread>

#include "tools/common/korean_text.h"
#include "tools/common/terminal_wire.h"

namespace zepra::tools::terminal {
namespace {

// The longest wait for a byte before the receive loop looks at the stop flag again.
constexpr int kPollMs = 100;
constexpr int kLrcWaitMs = 1000;  // the LRC follows the ETX in the same write
// The terminal's message area: a message is at most 1024 bytes, its ETX included. What has
// no ETX within them is logged that far; the bytes after it, up to the next ETX, are not.
constexpr std::size_t kLongestMessage = 1024;
constexpr const char* kSession = "terminal";

constexpr unsigned char kNoise[] = {0x00, 0x7F, 0x18, 0xA5, 0x5A, 0xC3, 0x1F, 0x80};

}  // namespace

// The same bytes each time, so a scenario can be repeated exactly. The table is used in a cycle: a
// count of 10 gives its 8 bytes and then the first 2 again.
Bytes LineNoise(int count) {
  Bytes noise;
  for (int i = 0; i < count; ++i) {
    noise.push_back(static_cast<char>(kNoise[static_cast<std::size_t>(i) % sizeof kNoise]));
  }
  return noise;
}

// Escapes are resolved before the conversion to Johab, and the framing comes last. Nullopt when
// either of the first two steps fails; the option parser relies on this to refuse a reply before
// anything is sent.
std::optional<Bytes> EncodeReply(const std::string& utf8Text) {
  const auto unescaped = UnescapeText(utf8Text);
  if (!unescaped) return std::nullopt;
  const auto johab = Utf8ToKorean(*unescaped, KoreanCode::kJohab);
  if (!johab) return std::nullopt;
  return TerminalMessage(*johab);
}

TerminalSimulator::TerminalSimulator(TerminalLine& line, TerminalScript script,
                                     Transcript& transcript)
    : line_(line), script_(std::move(script)), transcript_(transcript) {}

// `pending` and `dropped` are never both in use: a message is either being collected or, once it
// has outgrown the area, being skipped up to its ETX. An idle line never ends a message, since a
// time-out just reads again.
bool TerminalSimulator::Run(const std::atomic<bool>& stop) {
  Bytes pending;  // a message comes whole up to its ETX, however it pauses between bytes
  std::size_t dropped = 0;  // bytes past the area of a message that has no ETX yet
  auto logUnended = [&](const char* why) {
    if (pending.empty()) return;
    transcript_.Message(kSession, "library -> terminal (no ETX)", pending);
    transcript_.Note(kSession, why);
    pending.clear();
  };
  while (!stop.load()) {
    unsigned char byte = 0;
    const int got = line_.ReadByte(byte, kPollMs);
    if (got < 0) {
      logUnended("the line failed before the message's ETX");
      return false;
    }
    if (got == 0) continue;
    const bool etx = byte == static_cast<unsigned char>(kEtx);
    // A message whose ETX is byte 1024 still fits. With 1024 bytes held and no ETX, byte 1025 logs
    // and clears them and counts as the first one dropped; from then on `dropped` alone keeps the
    // loop in this branch.
    if (dropped > 0 || pending.size() == kLongestMessage) {
      if (dropped == 0) {
        logUnended(
            "no ETX within the terminal's 1024 bytes: the bytes after them, up to "
            "the next ETX, are not logged");
      }
      ++dropped;
      if (etx) {
        transcript_.Note(kSession, "the message without ETX ended " + std::to_string(dropped) +
                                       " bytes later, at an ETX; not answered");
        dropped = 0;
      }
      continue;
    }
    // An ACK counts as an acknowledgement only between messages. Inside one, the same byte value
    // is part of the message.
    if (pending.empty() && byte == static_cast<unsigned char>(kAck)) {
      transcript_.Message(kSession, "library -> terminal (acknowledges)", Bytes(1, kAck));
      continue;
    }
    pending.push_back(static_cast<char>(byte));
    if (!etx) continue;
    unsigned char lrc = 0;
    // Read apart from the loop because the LRC can have any value, even that of ETX or ACK, and
    // must not be taken for one. When none comes in time, the message is handled without it.
    const int lrcGot = line_.ReadByte(lrc, kLrcWaitMs);
    if (lrcGot < 0) return false;
    OnMessage(pending, lrcGot == 1 ? std::optional<unsigned char>(lrc) : std::nullopt);
    pending.clear();
  }
  logUnended("stopped before the message's ETX");
  return true;
}

void TerminalSimulator::OnMessage(const Bytes& message, std::optional<unsigned char> lrc) {
  LogMessage(message, lrc);
  ++messages_;
  // Tested before the NAKs, so silence wins: with drop-after 1 and nak 3, message 1 gets a NAK and
  // message 2 gets nothing. A drop-after of 0 turns this off.
  if (script_.dropAfter > 0 && messages_ > script_.dropAfter) {
    transcript_.Note(kSession, "silent after " + std::to_string(script_.dropAfter) +
                                   " messages, as the scenario asks");
    return;
  }
  if (messages_ <= script_.naks) {
    transcript_.Note(kSession, "NAK as the scenario asks");
    transcript_.Message(kSession, "terminal -> library", Bytes(1, kNak));
    line_.Write(Bytes(1, kNak));
    return;
  }
  if (script_.acknowledge) {
    transcript_.Message(kSession, "terminal -> library", Bytes(1, kAck));
    line_.Write(Bytes(1, kAck));
  }
  if (!script_.replies.empty()) SendReply();
}

void TerminalSimulator::LogMessage(const Bytes& message, std::optional<unsigned char> lrc) {
  Bytes wire = message;
  if (lrc) wire.push_back(static_cast<char>(*lrc));
  transcript_.Message(kSession, "library -> terminal", wire, lrc ? kLrcBytes : 0);
  // Computed over the message alone, not over `wire`, which may already end with the received LRC.
  // The result is only noted: OnMessage answers in the same way whether it matches or not.
  const unsigned char expected = TerminalLrc(message);
  if (!lrc) {
    transcript_.Note(kSession, "no LRC after the ETX");
  } else if (*lrc != expected) {
    transcript_.Note(kSession, "LRC does not match: expected " +
                                   BytesToHex(Bytes(1, static_cast<char>(expected))));
  } else {
    transcript_.Note(kSession, "LRC matches");
  }
}

void TerminalSimulator::SendReply() {
  // With two replies the indexes run 0, 1, 1, 1 and so on. OnMessage calls this only when there is
  // at least one reply, otherwise size() - 1 would wrap around.
  const std::string& text = script_.replies[std::min(nextReply_, script_.replies.size() - 1)];
  ++nextReply_;
  auto reply = EncodeReply(text);
  if (!reply) {
    transcript_.Note(kSession, "the reply \"" + text + "\" cannot be sent in Johab");
    return;
  }
  ++replies_;
  std::size_t checkBytes = 0;
  if (script_.noEtx) {
    reply->pop_back();
    transcript_.Note(kSession, "the reply goes without its ETX");
  }
  // Asking for wrong LRCs implies sending them: with bad-lrc 2 the first two replies carry an
  // inverted LRC and later ones a right one, even without the lrc setting. The LRC is taken after
  // a dropped ETX, so it covers the reply as it then stands.
  if (script_.lrc || script_.badLrcs > 0) {
    unsigned char check = TerminalLrc(*reply);
    if (replies_ <= script_.badLrcs) {
      check = static_cast<unsigned char>(~check);
      transcript_.Note(kSession, "a wrong LRC as the scenario asks");
    }
    reply->push_back(static_cast<char>(check));
    checkBytes = kLrcBytes;
  }
  if (script_.garbage > 0) {
    transcript_.Note(kSession, std::to_string(script_.garbage) + " bytes of line noise first");
    // Put in front after the LRC is computed, so the noise is not covered by it and the check byte
    // stays last, where `checkBytes` tells the transcript to find it.
    reply->insert(0, LineNoise(script_.garbage));
  }
  if (script_.replyDelayMs > 0) {
    // The ACK, if any, has already been written by OnMessage, so the pause falls between it and
    // the reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(script_.replyDelayMs));
  }
  transcript_.Message(kSession, "terminal -> library", *reply, checkBytes);
  line_.Write(*reply);
}

}  // namespace zepra::tools::terminal
