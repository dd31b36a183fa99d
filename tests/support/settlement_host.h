// A scripted settlement host on the loopback peer: the host's 1024-byte messages, and the
// scripts of whole file-transfer conversations, for tests over real sockets. The layout
// comes from the tools' own (tools/common/settlement_wire.h), not from edi/edi_message.h,
// so that a layout slip in the library cannot pass its own tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loopback_peer.h"
#include "tools/common/settlement_wire.h"

namespace zepra::testing::settlement {

inline constexpr int kMessageSize = static_cast<int>(tools::kSettlementMessageLength);

// A host message: 1024 spaces with `code` at bytes 20 to 23.
std::string HostMessage(std::string_view code);
// "FT09" with its result code at byte 24.
std::string SendRefused(std::string_view resultCode);
// "FR09" with its result code at byte 26 (bytes 24 and 25 hold "99", which must not count).
std::string ReceiveRefused(std::string_view resultCode);
// "FR12" with the two-byte count field and `recordText` (at most 906 bytes) from byte 26.
std::string DataBlock(std::string_view countField, std::string_view recordText);

// The number of "FT02" blocks a file of `records` records goes in.
int BlocksFor(int records);

// The host takes a file in `blocks` blocks: "FT01", then ("FT12", block) for each block,
// "FT12", "FT03", "FT13", and the library closes.
std::vector<PeerStep> TakesFile(int blocks);

// The host serves `hostBlocks` ("FR12" messages) after "FR01", each acknowledged, then
// "FR13"; "FR03" comes and the library closes.
std::vector<PeerStep> ServesFile(const std::vector<std::string>& hostBlocks);

// The "FR12" blocks of a file made of the records SettlementLine(0 .. records - 1).
std::vector<std::string> BlocksOfFile(int records);

// The records that a host serving a file heard acknowledged: the count of the last "FR02"
// among the messages it received.
int AcknowledgedRecords(const LoopbackPeer& host);

}  // namespace zepra::testing::settlement
