// The text-mode translation of settlement files, done by us on files read and written in
// binary mode, so that a file has the same bytes on Windows and on Linux.
#pragma once

namespace zepra::edi {

// As a text-mode read: every CR LF pair of `raw` becomes one LF; every other byte, a lone
// CR included, stays. `text` holds at least `length` bytes. Returns the text's length.
int TextFromFileBytes(const unsigned char* raw, int length, unsigned char* text);

// As a text-mode write: every LF of `text` becomes CR LF. `raw` holds at least twice
// `length` bytes. Returns the number of bytes for the file.
int FileBytesFromText(const unsigned char* text, int length, unsigned char* raw);

}  // namespace zepra::edi
