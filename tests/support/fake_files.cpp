// Fake of the seam's file area.
#include "tests/support/fake_files.h"

#include <algorithm>
#include <cstring>

namespace zepra::testing {

// Keeps each file as a string under its path, with handles that merely map to paths, so contents
// outlive a handle and two handles on one path share the same bytes. Operations record themselves
// before they change a file, and a planned fault leaves it as it was, except that a failed Append
// may write a part.
platform::FileHandle FakeFiles::OpenForReading(const char* path) {
  if (calls_.Record("Files.OpenForReading", path)) return Refused(platform::kNoFile);
  if (contents.count(path) == 0) return Refused(platform::kNoFile, kMissingCode);
  open_[nextHandle_] = path;
  return nextHandle_++;
}

platform::FileHandle FakeFiles::OpenForAppending(const char* path) {
  if (calls_.Record("Files.OpenForAppending", path)) return Refused(platform::kNoFile);
  contents[path];  // created when missing, kept as it is otherwise
  // Contents a test put there before the first opening count as flushed; opening again keeps the
  // earlier flushed size.
  flushedSize.try_emplace(path, contents[path].size());
  open_[nextHandle_] = path;
  return nextHandle_++;
}

bool FakeFiles::Size(platform::FileHandle file, std::int64_t* size) {
  if (calls_.Record("Files.Size")) return Refused(false);
  // at() throws for a handle that is not open, so misuse does not pass for an ordinary failed
  // call.
  const std::string& path = open_.at(file);
  const auto reported = reportedSize.find(path);
  *size = reported != reportedSize.end() ? reported->second
                                         : static_cast<std::int64_t>(contents.at(path).size());
  return true;
}

int FakeFiles::ReadAt(platform::FileHandle file, std::int64_t offset, void* buffer, int count) {
  if (calls_.Record("Files.ReadAt", "offset=" + std::to_string(offset))) return Refused(-1);
  const std::string& path = open_.at(file);
  std::string& data = contents.at(path);
  const auto cut = cuts.find(path);
  // With afterReads 2, two reads see the whole file and the third cuts it first. The counter then
  // goes negative, so the cut happens once.
  if (cut != cuts.end() && cut->second.afterReads-- == 0) data.resize(cut->second.size);
  const auto reported = reportedSize.find(path);
  const std::int64_t size = reported != reportedSize.end()
                                ? reported->second
                                : static_cast<std::int64_t>(data.size());
  // The test for empty data also keeps the modulo below from dividing by zero.
  if (offset >= size || data.empty()) return 0;
  const int got = static_cast<int>(std::min<std::int64_t>(count, size - offset));
  auto* bytes = static_cast<char*>(buffer);
  for (int done = 0; done < got;) {  // the contents, repeated when the reported size is larger
    // With contents "abc" and a reported size of 8, reading 5 bytes at offset 2 copies "c", "abc"
    // and "a".
    const auto at =
        static_cast<std::size_t>((offset + done) % static_cast<std::int64_t>(data.size()));
    const int piece = static_cast<int>(
        std::min<std::size_t>(data.size() - at, static_cast<std::size_t>(got - done)));
    std::memcpy(bytes + done, data.data() + at, static_cast<std::size_t>(piece));
    done += piece;
  }
  return got;
}

bool FakeFiles::Append(platform::FileHandle file, const void* data, int count, int* written) {
  std::string& target = contents.at(open_.at(file));
  if (calls_.Record("Files.Append", "count=" + std::to_string(count))) {
    *written = std::min(bytesWrittenByFailedAppend, count);
    target.append(static_cast<const char*>(data), static_cast<std::size_t>(*written));
    target += appendedByOtherOnFailure;
    return Refused(false);
  }
  target.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
  *written = count;
  return true;
}

platform::FileLock FakeFiles::TryLockAppends(platform::FileHandle file) {
  if (calls_.Record("Files.TryLockAppends")) return Refused(platform::kNoFileLock);
  const std::string& path = open_.at(file);
  if (lockedElsewhere[path])
    return Refused(platform::kNoFileLock, platform::kErrorLockViolation);
  ++locksHeld[path];
  return file;
}

void FakeFiles::UnlockAppends(platform::FileHandle file, platform::FileLock) {
  calls_.Record("Files.UnlockAppends");
  --locksHeld[open_.at(file)];
}

bool FakeFiles::Truncate(platform::FileHandle file, std::int64_t size) {
  if (calls_.Record("Files.Truncate", "size=" + std::to_string(size))) return Refused(false);
  const std::string& path = open_.at(file);
  std::string& data = contents.at(path);
  data.resize(static_cast<std::size_t>(size));
  // Cutting 10 flushed bytes to 6 leaves 6 flushed; growing the file flushes nothing more.
  flushedSize[path] = std::min(flushedSize[path], data.size());
  return true;
}

bool FakeFiles::Flush(platform::FileHandle file) {
  if (calls_.Record("Files.Flush")) return Refused(false);
  const std::string& path = open_.at(file);
  flushedSize[path] = contents.at(path).size();
  return true;
}

void FakeFiles::Close(platform::FileHandle file) {
  // The answer is ignored: a fault planned for this call is used up, but the handle is released.
  calls_.Record("Files.Close");
  open_.erase(file);
}

}  // namespace zepra::testing
