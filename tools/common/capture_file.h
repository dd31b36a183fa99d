// The network capture a tap writes beside its transcript (--pcap FILE): a pcapng file that
// Wireshark and tshark open, with the dissector tools/wireshark/zepra.lua showing each
// message. It holds what the transcript holds, message by message: the bytes masked as the
// transcript masks them, unless the tap was told to show card data.
//
// A TCP tap's conversation is written as the library's connection to the real host would
// look on the wire between them (Ethernet, IPv4, TCP from the library's address and port to
// the host's, with a handshake and sequence numbers that follow the bytes), so Wireshark
// reassembles it and the dissector's port preferences are the host's ports. The serial link
// is written as LINKTYPE_USER0: one byte for the direction (kSerialFromLibrary or
// kSerialToLibrary), then the message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "tools/common/bytes.h"
#include "tools/common/message_split.h"
#include "tools/common/tcp.h"
#include "tools/common/tcp_relay.h"
#include "tools/common/transcript.h"

namespace zepra::tools {

enum class CaptureLink { kEthernet, kSerial };

// The first byte of a serial packet: who sent the message after it.
inline constexpr unsigned char kSerialFromLibrary = 0;  // the POS to the terminal
inline constexpr unsigned char kSerialToLibrary = 1;    // the terminal to the POS

// Said in the comment of every packet whose bytes were masked; the dissector shows the check
// of such a message as "masked, not checked", never as a mismatch.
inline constexpr std::string_view kMaskedComment = "card data masked";

class CaptureFile {
 public:
  // Creates `path` (an existing file is replaced, as tcpdump -w does; a FIFO needs its
  // reader first, and is never waited on) and writes the section and the one interface,
  // of `link`; `application` names the program in the file. Nullptr with `why` set.
  static std::unique_ptr<CaptureFile> Open(const std::string& path, CaptureLink link,
                                           std::string_view application, std::string& why);
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // One packet of the interface's link type, stamped now, with a comment when not empty.
  // From any thread; a packet that cannot be written is lost and counted.
  void Packet(std::string_view frame, std::string_view comment);
  unsigned long lost() const { return writer_.lost(); }

 private:
  explicit CaptureFile(std::FILE* out) : out_(out), writer_(out, "capture") {}

  std::FILE* out_;
  CountedWriter writer_;
};

// A program's --pcap FILE: `capture` opened when `path` is not empty. False, with the
// reason on standard error ("zepra-host: cannot write FILE: ..."), when it cannot be.
bool OpenProgramCapture(std::string_view program, const std::string& path, CaptureLink link,
                        std::unique_ptr<CaptureFile>& capture);
// True when the capture (may be null) lost no packet; else says so on standard error.
bool CaptureLostNothing(std::string_view program, const CaptureFile* capture);
// The checks of a tap's capture options against the others: --show-card-data needs
// --pcap, and the capture is not the transcript's file. False with `error` set.
bool CaptureOptionsAgree(const std::string& capturePath, bool showCardData,
                         const std::string& transcriptPath, std::string& error);

// A message as a capture holds it: masked as the transcript masks it (the check bytes of a
// message that masking changed are replaced by '*': the check of the clear message would
// narrow the hidden digits down to a few), or as it crossed with `showCardData`; and the
// comment of its packet: kMaskedComment with the check's verdict, where the message was cut
// at its protocol's limit, or that it has no end.
struct CapturedMessage {
  Bytes bytes;
  std::string comment;
};
CapturedMessage CaptureOf(const SplitMessage& message, MessageKind kind, bool showCardData);

// One TCP connection of a tap, library to host, in a capture. Not shared between threads.
class TcpConversation {
 public:
  // Writes the handshake.
  TcpConversation(CaptureFile& file, Endpoint library, Endpoint host, MessageKind kind,
                  bool showCardData);
  // A message (or the count of a cut one's rest: the sequence numbers go on past it).
  void Message(Direction direction, const SplitMessage& message);
  // The side that sends in `direction` ended its sending (FIN) or reset the connection
  // (RST, after which nothing more is written).
  void Ended(Direction direction, SideEnd how);
  // Both, for a relay's report.
  RelayReport Reporting(RelayReport report);

 private:
  void Segment(Direction direction, unsigned char flags, std::string_view payload,
               std::string_view comment);

  CaptureFile& file_;
  Endpoint library_;
  Endpoint host_;
  MessageKind kind_;
  bool showCardData_;
  std::uint32_t next_[2];  // the next sequence number of each direction
  std::uint16_t ipId_ = 0;
  bool reset_ = false;
};

// The serial link of a tap in a capture.
class SerialConversation {
 public:
  SerialConversation(CaptureFile& file, bool showCardData)
      : file_(file), showCardData_(showCardData) {}
  void Message(Direction direction, const SplitMessage& message);

 private:
  CaptureFile& file_;
  bool showCardData_;
};

}  // namespace zepra::tools
