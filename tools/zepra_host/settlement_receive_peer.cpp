// Host side of a file receive: FR01 answered with FR12 blocks from the outbox, each
// acknowledged with FR02, and FR13, acknowledged with FR03.
#include <algorithm>

#include "tools/common/settlement_wire.h"
#include "tools/zepra_host/settlement_folder.h"
#include "tools/zepra_host/settlement_peer.h"

namespace zepra::tools::host {
namespace {

// Plays the host's turns in a file receive, strictly one message out and one message back. The
// records are read from the outbox before the first block goes out, and the running total `sent`
// ties the steps together: it sets each block's start, its header count and the count the next
// acknowledgement must carry. A wrong acknowledgement is only noted and the transfer goes on,
// while a missing one ends it.
constexpr const char* kFileMissingCode = "0002";  // the requested file does not exist

}  // namespace

// The library fetches a file: blocks of six records, each acknowledged with FR02.
void ServeFileReceive(PeerSession& session, const Bytes& request,
                      const SettlementFolders& folders) {
  const Behaviour& behaviour = session.behaviour();
  const std::string prefix(PrefixOf(request));
  const std::string name = RequestedFileName(request);
  std::size_t trailing = 0;
  const auto records = ReadSettlementRecords(folders.outbox, name, trailing);
  int hostMessages = 0;
  // Counts the host's turns before comparing, so the first block is turn 1. With 13 records the
  // blocks are turns 1 to 3 and the end message is turn 4, so a scenario asking for FR09 at 4
  // replaces FR13.
  auto resultInstead = [&](std::string_view what) {
    ++hostMessages;
    if (!behaviour.fr09 || behaviour.fr09->at != hostMessages) return false;
    session.Note("sending FR09 " + behaviour.fr09->code + " in place of " + std::string(what));
    session.Send(ResultMessage(prefix, "FR09", behaviour.fr09->code));
    return true;
  };
  if (!records) {
    session.Note(name + " is not in the outbox: FR09 " + kFileMissingCode);
    session.Send(ResultMessage(prefix, "FR09", kFileMissingCode));
    session.AwaitClose();
    return;
  }
  if (trailing != 0) {
    session.Note("the last " + std::to_string(trailing) + " bytes of " + name +
                 " are no whole line and are not sent");
  }
  session.Note("serving " + name + ": " + std::to_string(records->size()) + " records");
  long sent = 0;
  while (static_cast<std::size_t>(sent) < records->size()) {
    if (resultInstead("a data block")) return session.AwaitClose();
    const std::size_t count =
        std::min(kRecordsPerBlock, records->size() - static_cast<std::size_t>(sent));
    // The header carries the records sent before this block (0, 6, 12 for 13 records), whereas the
    // acknowledgement is compared with the total after it (6, 12, 13).
    Bytes block = SettlementMessage(prefix, sent, "FR12");
    PutBlockCount(block, static_cast<long>(count));
    for (std::size_t r = 0; r < count; ++r) {
      Bytes record = (*records)[static_cast<std::size_t>(sent) + r];
      record.push_back(kLf);
      // The record and its LF must fill the slot exactly; another length would make replace()
      // shift the records behind it.
      block.replace(kRecordAreaOffset + r * kBlockRecordLength, kBlockRecordLength, record);
    }
    if (!session.Send(block)) return session.AwaitClose();
    sent += static_cast<long>(count);
    const auto ack = session.ReadExactly(kSettlementMessageLength);
    if (!ack) return;
    if (CodeOf(*ack) != "FR02" || CountOf(*ack) != sent) {
      session.Note("expected FR02 with " + std::to_string(sent) + " records");
    }
  }
  // An empty file skips the loop and comes straight here, so its end message carries 0.
  if (resultInstead("the end")) return session.AwaitClose();
  if (!session.Send(SettlementMessage(prefix, sent, "FR13"))) return session.AwaitClose();
  const auto end = session.ReadExactly(kSettlementMessageLength);
  if (end && (CodeOf(*end) != "FR03" || CountOf(*end) != sent)) {
    session.Note("expected FR03 with " + std::to_string(sent) + " records");
  } else if (end) {
    session.Note("file served whole: " + std::to_string(sent) + " records");
  }
  session.AwaitClose();
}

}  // namespace zepra::tools::host
