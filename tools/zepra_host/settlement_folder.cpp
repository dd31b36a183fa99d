// Settlement files in the simulator's inbox and outbox.
#include "tools/zepra_host/settlement_folder.h"

#include <cctype>
#include <cstdio>
#include <iterator>

#include "tools/common/settlement_wire.h"

namespace zepra::tools::host {
namespace {

// Reads settlement files as fixed-length records and writes received records in the same kind of
// lines. SettlementFileName reduces a requested name to plain characters, so it cannot carry a
// path separator into the folder. An InboxFile is constructed, appended to and then finished: the
// data goes to a ".partial" file that takes its final name only in Finish. An empty folder name
// switches either side off without an error.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string SettlementFileName(std::string_view requestName) {
  // Strips the padding at the end, then replaces what is not a letter, digit, hyphen or
  // underscore: "AB/1.X  " becomes "AB_1_X.dat". A name of padding alone becomes "settlement.dat".
  std::string name(requestName);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '_') c = '_';
  }
  return (name.empty() ? std::string("settlement") : name) + ".dat";
}

std::string RequestedFileName(const Bytes& request) {
  // The request must reach at least to kFileNameOffset, or substr throws.
  return SettlementFileName(std::string_view(request).substr(kFileNameOffset, kFileNameWidth));
}

std::optional<std::vector<Bytes>> ReadSettlementRecords(const std::string& folder,
                                                        const std::string& fileName,
                                                        std::size_t& trailing) {
  trailing = 0;
  if (folder.empty()) return std::nullopt;
  std::ifstream file(Join(folder, fileName), std::ios::binary);
  if (!file) return std::nullopt;
  const Bytes content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<Bytes> records;
  std::size_t offset = 0;
  // Steps by whole lines but keeps only the data part of each. A file of two lines and 5 more
  // bytes gives two records and a trailing count of 5.
  for (; offset + kFileLineLength <= content.size(); offset += kFileLineLength) {
    records.push_back(content.substr(offset, kRecordDataLength));
  }
  trailing = content.size() - offset;
  return records;
}

InboxFile::InboxFile(const std::string& folder, const std::string& fileName) {
  if (folder.empty()) return;
  finalPath_ = Join(folder, fileName);
  partialPath_ = finalPath_ + ".partial";
  // Truncating discards what an interrupted run may have left under this name.
  stream_.open(partialPath_, std::ios::binary | std::ios::trunc);
}

void InboxFile::Append(const Bytes& record) {
  if (!stream_.is_open()) return;
  // Longer records are cut and shorter ones padded with spaces, because the reader finds lines by
  // their length alone.
  Bytes line = record.substr(0, kRecordDataLength);
  line.resize(kRecordDataLength, ' ');
  line += "\r\n";
  stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

std::string InboxFile::Finish() {
  if (!stream_.is_open()) return {};
  // Flushes the data and releases the file, which Windows requires before a rename.
  stream_.close();
  std::remove(finalPath_.c_str());  // rename does not replace a file on Windows
  if (std::rename(partialPath_.c_str(), finalPath_.c_str()) != 0) return {};
  return finalPath_;
}

}  // namespace zepra::tools::host
