// The outcome class of every result and failure text of the four host exchanges, from the
// library's own failure replies and texts: a text the library changes is caught here. The
// library's own classes (the last line of its trace) must be the same as the command's.
#include "tools/zepra_cli/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edi/edi_texts.h"
#include "edi/settlement_session.h"
#include "hostlink/exchange_outcome.h"
#include "hostlink/failure_reply.h"
#include "hostlink/failure_texts.h"
#include "tools/common/approval_wire.h"

namespace zepra::tools::cli {
namespace {

using hostlink::ExchangeOutcome;
using hostlink::FailureCode;

// The library's class in the command's terms.
Outcome OfLibrary(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kComplete:
      return Outcome::kComplete;
    case ExchangeOutcome::kNotSent:
      return Outcome::kNotSent;
    case ExchangeOutcome::kUnknown:
      break;
  }
  return Outcome::kUnknown;
}

TEST(Outcome, ApprovalFailuresByTheLibrarysFailureReplies) {
  struct Case {
    FailureCode code;
    Outcome outcome;
  };
  const Case cases[] = {
      {FailureCode::kSocketStart, Outcome::kNotSent},
      {FailureCode::kOpenSocket, Outcome::kNotSent},
      {FailureCode::kHostSend, Outcome::kNotSent},
      {FailureCode::kReadFromHost, Outcome::kUnknown},
      {FailureCode::kTimeout, Outcome::kUnknown},
      {FailureCode::kAckSend, Outcome::kUnknown},
      {FailureCode::kReadEot, Outcome::kUnknown},
  };
  // The three kinds of failure reply: the code at 44, at 75, and the text alone.
  const std::string requests[] = {"1200TERM0001 4111111111111111 000000012000",
                                  "3000TERM0001 4111111111111111 000000012000", "9000TERM0001"};
  for (const auto& request : requests) {
    for (const auto& c : cases) {
      // A reply that had arrived before the failure stays beyond the failure reply.
      std::string reply(2048, 'R');
      hostlink::MakeFailureReply(request.c_str(), reply.data(), c.code);
      EXPECT_EQ(ClassifyApproval(0, request, reply), c.outcome)
          << request << " XX0" << static_cast<char>(c.code);
    }
  }
  for (const auto& c : cases) {
    EXPECT_EQ(OfLibrary(hostlink::ApprovalOutcome(c.code)), c.outcome)
        << "the library's trace, XX0" << static_cast<char>(c.code);
  }
  std::string record(2048, '\0');
  hostlink::MakeFailureReply(requests[0].c_str(), record.data(), FailureCode::kTimeout);
  EXPECT_EQ(FailureReplyCode(requests[0], record), "XX06");
  EXPECT_EQ(FailureReplyText(requests[0], record), "Read From Host Timeout");
  EXPECT_EQ(ClassifyApproval(1, requests[0], record), Outcome::kComplete)
      << "result 1: the host's reply, whatever it says";
  EXPECT_EQ(ClassifyApproval(0, requests[2], std::string(2048, 'X')), Outcome::kUnknown)
      << "a failure reply that is none of the library's leaves the outcome open";
}

TEST(Outcome, FramedFailureTexts) {
  struct Case {
    std::string_view text;
    Outcome outcome;
  };
  const Case cases[] = {
      {hostlink::kFramedStartError, Outcome::kNotSent},
      {hostlink::kFramedOpenError, Outcome::kNotSent},
      {hostlink::kFramedEnqError, Outcome::kNotSent},
      {hostlink::kFramedSendError, Outcome::kNotSent},
      {hostlink::kFramedTimeout, Outcome::kUnknown},
      {hostlink::kFramedReceiveError, Outcome::kUnknown},
      {hostlink::kFramedNakLimit, Outcome::kUnknown},
      {hostlink::kFramedCheckLimit, Outcome::kUnknown},
  };
  for (const auto& c : cases) {
    std::string reply(2048, '\0');
    reply.replace(0, c.text.size(), c.text);
    EXPECT_EQ(ClassifyFramed(0, reply), c.outcome) << c.text;
    EXPECT_EQ(OfLibrary(hostlink::FramedOutcome(c.text)), c.outcome)
        << "the library's, " << c.text;
  }
  EXPECT_EQ(ClassifyFramed(1, "\x02REPLY\x03\x12\x34"), Outcome::kComplete);
}

TEST(Outcome, FileTransferTexts) {
  struct Case {
    std::string text;
    Outcome outcome;
  };
  std::vector<Case> send = {
      {std::string(edi::kSocketStartError), Outcome::kNotSent},
      {std::string(edi::kOpenSocketError), Outcome::kNotSent},
      {std::string(edi::kFileOpenErrorLead) + "/data/settle.dat" +
           std::string(edi::kFileOpenErrorTail),
       Outcome::kNotSent},
      {std::string(edi::kFileReadError), Outcome::kNotSent},
      {std::string(edi::kFileTooLarge), Outcome::kNotSent},
      {"File Format Error(line 3)", Outcome::kNotSent},
      {std::string(edi::kHostSendError), Outcome::kNotSent},
      {std::string(edi::kGoAheadTimeOut), Outcome::kNotSent},
      {std::string(edi::kGoAheadError), Outcome::kNotSent},
      {std::string(edi::kOtherResultText), Outcome::kNotSent},
      {std::string(edi::kSendDoneTimeOut), Outcome::kUnknown},  // FT03 went out
      {std::string(edi::kSendDoneError), Outcome::kUnknown},
  };
  for (const auto& entry : edi::ResultCodeTable) {
    send.push_back({std::string(entry.text), Outcome::kNotSent});  // an FT09 awaiting FT12
  }
  for (const auto& c : send) {
    EXPECT_EQ(ClassifyFileSend(0, c.text), c.outcome) << c.text;
    EXPECT_EQ(OfLibrary(edi::TransferOutcome(std::string_view(c.text))), c.outcome)
        << "the library's, " << c.text;
  }
  EXPECT_EQ(ClassifyFileSend(1, edi::kSendComplete), Outcome::kComplete);

  for (const auto text : {edi::kHostBlockTimeOut, edi::kHostBlockError, edi::kFileWriteError,
                          edi::kHostSendError, edi::kOpenSocketError}) {
    EXPECT_EQ(ClassifyFileReceive(0, text), Outcome::kNotSent) << text;
    EXPECT_EQ(OfLibrary(edi::TransferOutcome(text)), Outcome::kNotSent) << text;
  }
  EXPECT_EQ(ClassifyFileReceive(1, edi::kReceiveComplete), Outcome::kComplete);
}

}  // namespace
}  // namespace zepra::tools::cli
