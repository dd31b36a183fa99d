// The input files of the tools (scenarios, scripts of replies, transcripts to replay): read
// whole, from regular files only and up to a size, so that a FIFO, a device such as
// /dev/zero or a runaway file can neither hold a tool up nor fill its memory.
#pragma once

#include <cstddef>
#include <string>

namespace zepra::tools {

// The sizes that the tools take: a scenario or a script is a page of settings; a transcript
// of a long tap session runs to some megabytes.
inline constexpr std::size_t kLongestSettingsFile = 1 << 20;
inline constexpr std::size_t kLongestTranscriptFile = 64 << 20;

// Reads `path` into `text`: a directory, a FIFO, a device or a socket is refused at once,
// without waiting for a writer, and so is a file of more than `mostBytes`. False with
// `error` naming the file and why (`what` names it: "the scenario").
bool ReadInputFile(const std::string& path, std::size_t mostBytes, const std::string& what,
                   std::string& text, std::string& error);

}  // namespace zepra::tools
