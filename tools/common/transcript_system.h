// The calls of the transcripts (transcript.cpp) that differ per system. Carried out in
// transcript_posix.cpp and transcript_win32.cpp.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace zepra::tools {

// `seconds` as local time and as UTC.
void LocalAndUtcTime(std::time_t seconds, std::tm& local, std::tm& utc);

// Opens `path` for writing (replaced, or appended to) without waiting: a FIFO with no
// reader is refused at once. nullptr with `why` set when it cannot be opened.
std::FILE* OpenOutputWithoutWaiting(const std::string& path, bool replace, std::string& why);

}  // namespace zepra::tools
