// The simulator's folders of settlement files: an inbox for files sent to it, an outbox of
// files it serves. A file's name comes from the eight characters that the library's request
// carries (bytes 26 to 33): "<name>.dat".
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/bytes.h"

namespace zepra::tools::host {

// "<name>.dat" for the request's eight characters: letters, digits, '-' and '_' kept, other
// characters as '_', trailing spaces dropped; "settlement.dat" when nothing is left.
std::string SettlementFileName(std::string_view requestName);

// The file name that a library's "FT01" or "FR01" asks for.
std::string RequestedFileName(const Bytes& request);

// Records of a file served from `folder`: each 152-byte line's first 150 bytes. Nullopt when
// the file is missing. `trailing` receives the byte count of an incomplete last line.
std::optional<std::vector<Bytes>> ReadSettlementRecords(const std::string& folder,
                                                        const std::string& fileName,
                                                        std::size_t& trailing);

// A file being received into the inbox: written as "<name>.partial", renamed to its name
// when the transfer has ended well.
class InboxFile {
 public:
  // Opens nothing when `folder` is empty (the records are then only logged).
  InboxFile(const std::string& folder, const std::string& fileName);
  bool open() const { return stream_.is_open(); }
  // Appends one record (150 bytes) as a 152-byte line ending CR LF.
  void Append(const Bytes& record);
  // Closes and renames the file to its final name; the final path, or "" when none.
  std::string Finish();

 private:
  std::string partialPath_;
  std::string finalPath_;
  std::ofstream stream_;
};

}  // namespace zepra::tools::host
