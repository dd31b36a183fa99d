// Host side of the settlement-file conversations: FT01/FT02/FT03 answered with FT12/FT13,
// FR01 answered with FR12 blocks and FR13.
#include "tools/zepra_host/settlement_peer.h"

#include <algorithm>
#include <cstdio>

#include "tools/zepra_host/edi_frames.h"
#include "tools/zepra_host/settlement_folder.h"

namespace zepra::tools::host {
namespace {

constexpr const char* kFileMissingCode = "0002";  // the requested file does not exist
constexpr const char* kSizeDiffersCode = "0001";  // the record count does not add up

std::string PrefixOf(const Bytes& message) { return message.substr(0, kPrefixLength); }

std::string NameOf(const Bytes& message) {
  return SettlementFileName(std::string_view(message).substr(kFileNameOffset, kFileNameWidth));
}

Bytes MakeResultMessage(const std::string& prefix, std::string_view code,
                        const std::string& result, std::size_t resultOffset) {
  Bytes message = MakeHostMessage(prefix, 0, code);
  message.replace(resultOffset, 4, result.substr(0, 4));
  return message;
}

// The library sends a file: every message it sends is answered.
void ServeFileSend(PeerSession& session, const Bytes& request,
                   const SettlementFolders& folders) {
  const Behaviour& behaviour = session.behaviour();
  const std::string prefix = PrefixOf(request);
  const long announced = CountOf(request);
  InboxFile inbox(folders.inbox, NameOf(request));
  session.Note("file send of " + std::to_string(announced) + " records" +
               (inbox.open() ? ", kept as " + NameOf(request) : ""));
  long received = 0;
  int libraryMessages = 1;
  Bytes message = request;
  for (;;) {
    if (behaviour.ft09 && behaviour.ft09->at == libraryMessages) {
      session.Note("answering with FT09 " + behaviour.ft09->code + " as the scenario asks");
      session.Send(MakeResultMessage(prefix, "FT09", behaviour.ft09->code, kFt09ResultOffset));
      break;
    }
    const std::string_view code = CodeOf(message);
    if (code == "FT02") {
      const int count = BlockCountOf(message);
      const std::size_t usable = std::min<std::size_t>(count < 0 ? 0 : count, kRecordsPerBlock);
      if (count < 0 || static_cast<std::size_t>(count) > kRecordsPerBlock) {
        session.Note("the block count is not 00 to 06");
      }
      for (std::size_t r = 0; r < usable; ++r) {
        const Bytes record =
            message.substr(kRecordAreaOffset + r * kBlockRecordLength, kBlockRecordLength);
        if (record.back() != kLf)
          session.Note("record " + std::to_string(received + 1) + " does not end with LF");
        inbox.Append(record);
        ++received;
      }
    } else if (code == "FT03") {
      const long total = CountOf(message);
      if (total != received || total != announced) {
        session.Note("the end announces " + std::to_string(total) + " records, " +
                     std::to_string(received) + " came: FT09 " + kSizeDiffersCode);
        session.Send(MakeResultMessage(prefix, "FT09", kSizeDiffersCode, kFt09ResultOffset));
        break;
      }
      if (session.Send(MakeHostMessage(prefix, received, "FT13"))) {
        const std::string kept = inbox.Finish();
        session.Note("file received whole: " + std::to_string(received) + " records" +
                     (kept.empty() ? "" : " in " + kept));
      }
      break;
    } else if (code != "FT01") {
      session.Note("unexpected message code in a file send");
      break;
    }
    if (!session.Send(MakeHostMessage(prefix, received, "FT12"))) break;
    auto next = session.ReadExactly(kEdiMessageLength);
    if (!next) break;
    message = *next;
    ++libraryMessages;
  }
  session.AwaitClose();
}

// The library fetches a file: blocks of six records, each acknowledged with FR02.
void ServeFileReceive(PeerSession& session, const Bytes& request,
                      const SettlementFolders& folders) {
  const Behaviour& behaviour = session.behaviour();
  const std::string prefix = PrefixOf(request);
  const std::string name = NameOf(request);
  std::size_t trailing = 0;
  const auto records = ReadSettlementRecords(folders.outbox, name, trailing);
  int hostMessages = 0;
  auto resultInstead = [&](std::string_view what) {
    ++hostMessages;
    if (!behaviour.fr09 || behaviour.fr09->at != hostMessages) return false;
    session.Note("sending FR09 " + behaviour.fr09->code + " in place of " + std::string(what));
    session.Send(MakeResultMessage(prefix, "FR09", behaviour.fr09->code, kFr09ResultOffset));
    return true;
  };
  if (!records) {
    session.Note(name + " is not in the outbox: FR09 " + kFileMissingCode);
    session.Send(MakeResultMessage(prefix, "FR09", kFileMissingCode, kFr09ResultOffset));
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
    Bytes block = MakeHostMessage(prefix, sent, "FR12");
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02zu", count);
    block.replace(kBlockCountOffset, 2, digits);
    for (std::size_t r = 0; r < count; ++r) {
      Bytes record = (*records)[static_cast<std::size_t>(sent) + r];
      record.push_back(kLf);
      block.replace(kRecordAreaOffset + r * kBlockRecordLength, kBlockRecordLength, record);
    }
    if (!session.Send(block)) return session.AwaitClose();
    sent += static_cast<long>(count);
    const auto ack = session.ReadExactly(kEdiMessageLength);
    if (!ack) return;
    if (CodeOf(*ack) != "FR02" || CountOf(*ack) != sent) {
      session.Note("expected FR02 with " + std::to_string(sent) + " records");
    }
  }
  if (resultInstead("the end")) return session.AwaitClose();
  if (!session.Send(MakeHostMessage(prefix, sent, "FR13"))) return session.AwaitClose();
  const auto end = session.ReadExactly(kEdiMessageLength);
  if (end && (CodeOf(*end) != "FR03" || CountOf(*end) != sent)) {
    session.Note("expected FR03 with " + std::to_string(sent) + " records");
  } else if (end) {
    session.Note("file served whole: " + std::to_string(sent) + " records");
  }
  session.AwaitClose();
}

}  // namespace

void ServeSettlement(PeerSession& session, const SettlementFolders& folders) {
  const auto request = session.ReadExactly(kEdiMessageLength);
  if (!request) return;
  const std::string_view code = CodeOf(*request);
  if (code == "FT01") return ServeFileSend(session, *request, folders);
  if (code == "FR01") return ServeFileReceive(session, *request, folders);
  session.Note("a settlement conversation starts with FT01 or FR01");
  session.AwaitClose();
}

}  // namespace zepra::tools::host
