// Every text that a file transfer writes into the caller's resultText, and the host's
// result codes with theirs (ResultCodeTable). Korean texts are their code page 949 bytes;
// the UTF-8 text stands in the comment. Each view's size is the number of bytes written.
#pragma once

#include <string_view>

#include "exports/failure_texts.h"

namespace zepra::exports {

// The link's failures in the framed exchange's words.
inline constexpr std::string_view kSocketStartError = kFramedStartError;
inline constexpr std::string_view kOpenSocketError = kFramedOpenError;
inline constexpr std::string_view kHostSendError = kFramedSendError;
inline constexpr std::string_view kSendDoneTimeOut = kFramedTimeout;
// "File Open Error(%s)" with the path between these two.
inline constexpr std::string_view kFileOpenErrorLead = "File Open Error(";
inline constexpr std::string_view kFileOpenErrorTail = ")";
// "File Format Error(line N)" with the number of the first bad line between these two.
inline constexpr std::string_view kFileFormatErrorLead = "File Format Error(line ";
inline constexpr std::string_view kFileFormatErrorTail = ")";
inline constexpr std::string_view kFileReadError = "File Read Error";
inline constexpr std::string_view kFileWriteError = "File Write Error";
// More records than the six digits of a message's count can carry (999,999), either way.
inline constexpr std::string_view kFileTooLarge = "File Too Large";
inline constexpr std::string_view kGoAheadTimeOut = "WAIT FT12 EDIReadFromHost TimeOut";
inline constexpr std::string_view kGoAheadError = "WAIT FT12 ERROR";
inline constexpr std::string_view kSendDoneError = "WAIT FT13 ERROR";
inline constexpr std::string_view kHostBlockTimeOut = "WAIT FR12 EDIReadFromHost TimeOut";
inline constexpr std::string_view kHostBlockError = "WAIT FR12 ERROR";

// 파일전송완료 (file transfer complete)
inline constexpr std::string_view kSendComplete =
    "\xC6\xC4\xC0\xCF\xC0\xFC\xBC\xDB\xBF\xCF\xB7\xE1";
// 파일 수신 완료 (file reception complete), followed by its NUL: 15 bytes written.
inline constexpr std::string_view kReceiveComplete{
    "\xC6\xC4\xC0\xCF \xBC\xF6\xBD\xC5 \xBF\xCF\xB7\xE1", 15};

struct ResultCodeEntry {
  std::string_view code;
  std::string_view text;
};

// Searched in this order; no entries for "0007", "0010" and "0011".
inline constexpr ResultCodeEntry ResultCodeTable[] = {
    // 파일의 Size 상이 (the file's size differs)
    {"0001", "\xC6\xC4\xC0\xCF\xC0\xC7 Size \xBB\xF3\xC0\xCC"},
    // 수신 요청한 파일이 존재하지 않음 (the file requested does not exist)
    {"0002",
     "\xBC\xF6\xBD\xC5 \xBF\xE4\xC3\xBB\xC7\xD1 \xC6\xC4\xC0\xCF\xC0\xCC "
     "\xC1\xB8\xC0\xE7\xC7\xCF\xC1\xF6 \xBE\xCA\xC0\xBD"},
    // 전송중 장애 (failure during transmission)
    {"0003", "\xC0\xFC\xBC\xDB\xC1\xDF \xC0\xE5\xBE\xD6"},
    // TIMEOUT발생(수신) (time-out occurred, receiving)
    {"0004", "TIMEOUT\xB9\xDF\xBB\xFD(\xBC\xF6\xBD\xC5)"},
    // 동일 송수신 전문 3회 이상 시도 (the same message three times or more)
    {"0005",
     "\xB5\xBF\xC0\xCF \xBC\xDB\xBC\xF6\xBD\xC5 \xC0\xFC\xB9\xAE 3\xC8\xB8 "
     "\xC0\xCC\xBB\xF3 \xBD\xC3\xB5\xB5"},
    // 기타 전문 수신함(오류전문) (another message received)
    {"0006",
     "\xB1\xE2\xC5\xB8 \xC0\xFC\xB9\xAE \xBC\xF6\xBD\xC5\xC7\xD4("
     "\xBF\xC0\xB7\xF9\xC0\xFC\xB9\xAE)"},
    // 기 수신 파일 재수신 요청시 (an already received file asked for again)
    {"0008",
     "\xB1\xE2 \xBC\xF6\xBD\xC5 \xC6\xC4\xC0\xCF \xC0\xE7\xBC\xF6\xBD\xC5 "
     "\xBF\xE4\xC3\xBB\xBD\xC3"},
    // 기타 에러시 (other error)
    {"0009", "\xB1\xE2\xC5\xB8 \xBF\xA1\xB7\xAF\xBD\xC3"},
    // 기 전송 파일 재전송시 (an already sent file sent again)
    {"0012", "\xB1\xE2 \xC0\xFC\xBC\xDB \xC6\xC4\xC0\xCF \xC0\xE7\xC0\xFC\xBC\xDB\xBD\xC3"},
    // 파일 전송중 통신 에러시 (communication error during the transfer)
    {"0013",
     "\xC6\xC4\xC0\xCF \xC0\xFC\xBC\xDB\xC1\xDF \xC5\xEB\xBD\xC5 \xBF\xA1\xB7\xAF\xBD\xC3"},
    // 청구작업시 작업일 Setting 에러 (work-date setting error in the claim run)
    {"0014",
     "\xC3\xBB\xB1\xB8\xC0\xDB\xBE\xF7\xBD\xC3 \xC0\xDB\xBE\xF7\xC0\xCF Setting "
     "\xBF\xA1\xB7\xAF"},
};

// 청구작업시 에러 (error in the claim run): every other result code.
inline constexpr std::string_view kOtherResultText =
    "\xC3\xBB\xB1\xB8\xC0\xDB\xBE\xF7\xBD\xC3 \xBF\xA1\xB7\xAF";

}  // namespace zepra::exports
