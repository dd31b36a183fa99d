// The text-mode translation of settlement files, done by us on files read and written in
// binary mode, so that a file has the same bytes on Windows and on Linux.
#pragma once

#include <cstddef>
#include <span>

namespace zepra::edi {

// As a text-mode read: every CR LF pair of `raw` becomes one LF; every other byte, a lone
// CR included, stays. `text` holds at least as many bytes as `raw`. Returns the text's
// length.
std::size_t TextFromFileBytes(std::span<const unsigned char> raw,
                              std::span<unsigned char> text);

// As a text-mode write: every LF of `text` becomes CR LF. `raw` holds at least twice as
// many bytes as `text`. Returns the number of bytes for the file.
std::size_t FileBytesFromText(std::span<const unsigned char> text,
                              std::span<unsigned char> raw);

}  // namespace zepra::edi
