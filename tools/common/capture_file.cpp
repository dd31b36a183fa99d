// pcapng blocks, and the Ethernet, IPv4 and TCP headers around a tap's messages.
#include "tools/common/capture_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/common/version.h"

namespace zepra::tools {
namespace {

// pcapng block types and option codes (the pcapng specification, IETF draft).
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kEndOfOptions = 0;
constexpr std::uint16_t kComment = 1;          // opt_comment
constexpr std::uint16_t kUserApplication = 4;  // shb_userappl
constexpr std::uint16_t kInterfaceName = 2;    // if_name
// Link types (tcpdump.org's list): Ethernet; the first of those kept for private use.
constexpr std::uint16_t kLinkEthernet = 1;
constexpr std::uint16_t kLinkUser0 = 147;
constexpr std::uint32_t kSnapLength = 262144;

// TCP header flags.
constexpr unsigned char kFin = 0x01;
constexpr unsigned char kSyn = 0x02;
constexpr unsigned char kRst = 0x04;
constexpr unsigned char kPsh = 0x08;
constexpr unsigned char kAckFlag = 0x10;

constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kIpHeader = 20;
constexpr std::size_t kTcpHeader = 20;

// pcapng is written in this machine's byte order, which its byte-order magic records.
void Put16(std::string& out, std::uint16_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void Put32(std::string& out, std::uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
// Network byte order, for the headers inside a packet.
void PutBig16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}
void PutBig32(std::string& out, std::uint32_t value) {
  PutBig16(out, static_cast<std::uint16_t>(value >> 16));
  PutBig16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

void PadTo4(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }

void PutOption(std::string& out, std::uint16_t code, std::string_view value) {
  Put16(out, code);
  Put16(out, static_cast<std::uint16_t>(value.size()));
  out.append(value);
  PadTo4(out);
}

// A whole block: type, total length, body (padded), total length again.
std::string Block(std::uint32_t type, std::string body) {
  PadTo4(body);
  std::string block;
  const auto total = static_cast<std::uint32_t>(body.size() + 12);
  Put32(block, type);
  Put32(block, total);
  block += body;
  Put32(block, total);
  return block;
}

// The Internet checksum (RFC 1071) of `bytes`, starting from `sum`.
std::uint16_t InternetChecksum(std::string_view bytes, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                      static_cast<unsigned char>(bytes[i + 1]));
  }
  if (bytes.size() % 2 != 0) sum += static_cast<unsigned char>(bytes.back()) << 8;
  while (sum >> 16 != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

void PutChecksum(std::string& out, std::size_t at, std::uint16_t checksum) {
  out[at] = static_cast<char>(checksum >> 8);
  out[at + 1] = static_cast<char>(checksum & 0xFF);
}

std::uint64_t MicrosecondsNow() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A plausible initial sequence number, different for each conversation.
std::uint32_t InitialSequence(std::uint64_t salt) {
  return static_cast<std::uint32_t>((MicrosecondsNow() + salt) * 2654435761u);
}

std::size_t Index(Direction direction) { return direction == Direction::kFromLibrary ? 0 : 1; }

std::string Joined(std::string a, std::string_view b) {
  if (b.empty()) return a;
  if (!a.empty()) a += "; ";
  a += b;
  return a;
}

}  // namespace

std::unique_ptr<CaptureFile> CaptureFile::Open(const std::string& path, CaptureLink link,
                                               std::string_view application, std::string& why) {
  std::FILE* out = OpenReplacedOutput(path, why);
  if (out == nullptr) return nullptr;
  // Unbuffered: each block goes out in one write, so a reader on a FIFO never sees half of
  // one, and a tap that is killed leaves a file readable up to its last packet.
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::unique_ptr<CaptureFile> file(new CaptureFile(out));
  std::string section;
  Put32(section, kByteOrderMagic);
  Put16(section, 1);  // version 1.0
  Put16(section, 0);
  Put32(section, 0xFFFFFFFF);  // section length: not given
  Put32(section, 0xFFFFFFFF);
  PutOption(section, kUserApplication, application);
  Put32(section, kEndOfOptions);
  std::string interface;
  Put16(interface, link == CaptureLink::kEthernet ? kLinkEthernet : kLinkUser0);
  Put16(interface, 0);
  Put32(interface, kSnapLength);
  PutOption(interface, kInterfaceName,
            link == CaptureLink::kEthernet ? "tap (TCP)" : "tap (serial line)");
  Put32(interface, kEndOfOptions);
  file->writer_.Write(Block(kSectionHeaderBlock, section) + Block(kInterfaceBlock, interface),
                      false);
  if (file->lost() > 0) {
    why = "cannot write its header";
    return nullptr;
  }
  return file;
}

CaptureFile::~CaptureFile() { std::fclose(out_); }

void CaptureFile::Packet(std::string_view frame, std::string_view comment) {
  const std::uint64_t now = MicrosecondsNow();  // the default resolution: microseconds
  std::string body;
  Put32(body, 0);  // interface 0
  Put32(body, static_cast<std::uint32_t>(now >> 32));
  Put32(body, static_cast<std::uint32_t>(now & 0xFFFFFFFF));
  Put32(body, static_cast<std::uint32_t>(frame.size()));
  Put32(body, static_cast<std::uint32_t>(frame.size()));
  body.append(frame);
  PadTo4(body);
  if (!comment.empty()) {
    PutOption(body, kComment, comment);
    Put32(body, kEndOfOptions);
  }
  writer_.Write(Block(kEnhancedPacketBlock, std::move(body)), false);
}

bool OpenProgramCapture(std::string_view program, const std::string& path, CaptureLink link,
                        std::unique_ptr<CaptureFile>& capture) {
  if (path.empty()) return true;
  std::string why;
  capture = CaptureFile::Open(path, link, VersionText(program), why);
  if (capture) return true;
  std::fprintf(stderr, "%.*s: cannot write %s: %s\n", static_cast<int>(program.size()),
               program.data(), path.c_str(), why.c_str());
  return false;
}

bool CaptureLostNothing(std::string_view program, const CaptureFile* capture) {
  if (capture == nullptr || capture->lost() == 0) return true;
  std::fprintf(stderr, "%.*s: %lu packets of the capture were lost\n",
               static_cast<int>(program.size()), program.data(), capture->lost());
  return false;
}

bool CaptureOptionsAgree(const std::string& capturePath, bool showCardData,
                         const std::string& transcriptPath, std::string& error) {
  if (showCardData && capturePath.empty()) {
    error = "--show-card-data is for the capture: give --pcap FILE";
    return false;
  }
  if (!capturePath.empty() && capturePath == transcriptPath) {
    error = "--pcap names the transcript's file";
    return false;
  }
  return true;
}

CapturedMessage CaptureOf(const SplitMessage& message, MessageKind kind, bool showCardData) {
  using Ending = SplitMessage::Ending;
  CapturedMessage captured{message.bytes, {}};
  const std::size_t checkBytes = std::min(message.checkBytes, message.bytes.size());
  const std::string_view body =
      std::string_view(message.bytes).substr(0, message.bytes.size() - checkBytes);
  const std::string_view check = std::string_view(message.bytes).substr(body.size());
  if (!showCardData) {
    Bytes masked = MaskMessage(body, kind);
    if (masked != body) {
      captured.comment = std::string(kMaskedComment);
      if (!check.empty()) {
        captured.comment += CheckMatches(body, check) ? "; check matches (its bytes not shown)"
                                                      : "; check does not match (its bytes "
                                                        "not shown)";
      }
      masked.append(check.size(), '*');
      captured.bytes = std::move(masked);
    }
  }
  if (message.ending == Ending::kCut) {
    captured.comment = Joined(std::move(captured.comment),
                              "message cut at " + std::to_string(message.bytes.size()) +
                                  " bytes, its protocol's limit: the bytes after them, up to "
                                  "its end, were relayed and are not in this capture");
  } else if (message.ending == Ending::kUnended) {
    captured.comment = Joined(std::move(captured.comment),
                              "that message has no end: the relay ended before it");
  }
  return captured;
}

TcpConversation::TcpConversation(CaptureFile& file, Endpoint library, Endpoint host,
                                 MessageKind kind, bool showCardData)
    : file_(file), library_(library), host_(host), kind_(kind), showCardData_(showCardData) {
  next_[0] = InitialSequence(library.port);
  next_[1] = InitialSequence(host.port + 0x9E3779B9u);
  Segment(Direction::kFromLibrary, kSyn, {}, {});
  next_[0] += 1;
  Segment(Direction::kToLibrary, kSyn | kAckFlag, {}, {});
  next_[1] += 1;
  Segment(Direction::kFromLibrary, kAckFlag, {}, {});
}

void TcpConversation::Message(Direction direction, const SplitMessage& message) {
  if (reset_) return;
  if (message.ending == SplitMessage::Ending::kDropped) {
    next_[Index(direction)] += static_cast<std::uint32_t>(message.droppedBytes);
    return;
  }
  const CapturedMessage captured = CaptureOf(message, kind_, showCardData_);
  Segment(direction, kPsh | kAckFlag, captured.bytes, captured.comment);
  next_[Index(direction)] += static_cast<std::uint32_t>(captured.bytes.size());
}

void TcpConversation::Ended(Direction direction, SideEnd how) {
  if (reset_) return;
  if (how == SideEnd::kReset) {
    Segment(direction, kRst | kAckFlag, {}, {});
    reset_ = true;
    return;
  }
  Segment(direction, kFin | kAckFlag, {}, {});
  next_[Index(direction)] += 1;
}

RelayReport TcpConversation::Reporting(RelayReport report) {
  RelayReport both = report;
  both.message = [this, report](Direction direction, const SplitMessage& message) {
    Message(direction, message);
    if (report.message) report.message(direction, message);
  };
  both.ended = [this, report](Direction direction, SideEnd how) {
    Ended(direction, how);
    if (report.ended) report.ended(direction, how);
  };
  return both;
}

void TcpConversation::Segment(Direction direction, unsigned char flags,
                              std::string_view payload, std::string_view comment) {
  const bool fromLibrary = direction == Direction::kFromLibrary;
  const Endpoint& source = fromLibrary ? library_ : host_;
  const Endpoint& target = fromLibrary ? host_ : library_;
  const std::uint32_t acknowledged = next_[fromLibrary ? 1 : 0];
  const bool acknowledges = (flags & kAckFlag) != 0;

  std::string tcp;
  PutBig16(tcp, source.port);
  PutBig16(tcp, target.port);
  PutBig32(tcp, next_[Index(direction)]);
  PutBig32(tcp, acknowledges ? acknowledged : 0);
  tcp.push_back(static_cast<char>((kTcpHeader / 4) << 4));
  tcp.push_back(static_cast<char>(flags));
  PutBig16(tcp, 65535);  // window
  PutBig16(tcp, 0);      // checksum, below
  PutBig16(tcp, 0);      // urgent pointer
  tcp.append(payload);
  // The pseudo-header: both addresses, the protocol and the TCP length.
  std::string pseudo;
  PutBig32(pseudo, source.address);
  PutBig32(pseudo, target.address);
  PutBig16(pseudo, 6);
  PutBig16(pseudo, static_cast<std::uint16_t>(tcp.size()));
  PutChecksum(tcp, 16, InternetChecksum(pseudo + tcp));

  std::string ip;
  ip.push_back(0x45);  // version 4, 5 words of header
  ip.push_back(0);
  PutBig16(ip, static_cast<std::uint16_t>(kIpHeader + tcp.size()));
  PutBig16(ip, ipId_++);
  PutBig16(ip, 0x4000);  // don't fragment
  ip.push_back(64);      // time to live
  ip.push_back(6);       // TCP
  PutBig16(ip, 0);       // checksum, below
  PutBig32(ip, source.address);
  PutBig32(ip, target.address);
  PutChecksum(ip, 10, InternetChecksum(ip));

  std::string frame(2 * 6, '\0');  // no hardware addresses, as on a loopback capture
  PutBig16(frame, 0x0800);         // IPv4
  frame.reserve(kEthernetHeader + ip.size() + tcp.size());
  frame += ip;
  frame += tcp;
  file_.Packet(frame, comment);
}

void SerialConversation::Message(Direction direction, const SplitMessage& message) {
  if (message.ending == SplitMessage::Ending::kDropped) return;  // said by the cut's comment
  const CapturedMessage captured = CaptureOf(message, MessageKind::kText, showCardData_);
  std::string frame(1,
                    static_cast<char>(direction == Direction::kFromLibrary ? kSerialFromLibrary
                                                                           : kSerialToLibrary));
  frame += captured.bytes;
  file_.Packet(frame, captured.comment);
}

}  // namespace zepra::tools
