// The bytes of the benchmark's host conversations: one approval request and its reply, one
// framed request and reply frame, and the 1024-byte settlement messages, shared by the
// loopback host, the library's runs and the plain reference clients.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/bytes.h"
#include "tools/common/settlement_wire.h"

namespace zepra::bench {

using tools::kAck;
using tools::kEnq;
using tools::kEot;
using tools::kEtx;
using tools::kStx;

// A 150-byte approval request ending with ETX (no zero byte in it, so it is also the text
// handed to DataProcess), and the host's 300-byte reply: STX, fields, ETX.
const std::string& ApprovalRequest();
const std::string& ApprovalReply();

// The framed request text (STX .. ETX, 150 bytes), the frame it goes out as (the text and
// its CRC-16 over the bytes after the first, high byte first) and the host's 300-byte reply
// frame (STX, body, ETX, check), chosen so that no byte before its end ends a frame early.
const std::string& FramedRequestText();
const std::string& FramedRequestFrame();
const std::string& FramedReplyFrame();
// Whether a frame carries the check of its bytes between the first and the last two, by
// the plain client's own table-driven CRC (it runs within the measured calls).
bool FrameCheckMatches(std::string_view frame);

// ---- Settlement conversations (the layout: tools/common/settlement_wire.h) ----------
inline constexpr int kSettlementMessageSize = static_cast<int>(tools::kSettlementMessageLength);
inline constexpr int kRecordsPerBlock = static_cast<int>(tools::kRecordsPerBlock);
inline constexpr const char* kHeaderPrefix = "ZEPRABENCH";   // 10 bytes
inline constexpr const char* kTransferSpec = "E  BENCH001";  // kind, 2 unread, 8 for the host

using tools::CodeOf;
using tools::CountOf;
using tools::DataBlocksFor;

// A message we would send: the head with the header prefix and `count`; "FT01" / "FR01"
// also carry the transfer spec's kind and name.
std::string ClientMessage(std::string_view code, long count);
// A host message: 1024 spaces with the code at bytes 20 to 23.
std::string HostMessage(std::string_view code);

// The settlement file of `records` lines of 152 bytes (150 data bytes, CR LF).
std::string SettlementFileBytes(int records);
// The host's "FR12" blocks serving that file.
std::string HostDataBlock(int firstRecord, int count);

}  // namespace zepra::bench
