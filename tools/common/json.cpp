// Writing and reading flat JSON objects.
#include "tools/common/json.h"

#include <cstdio>
#include <utility>

#include "tools/common/bytes.h"
#include "tools/common/korean_text.h"

namespace zepra::tools {
namespace {

// Builds the text of a flat JSON object member by member, and reads one such object into a map of
// strings. Reading runs a single cursor, `at`, over the line: the helpers take it by reference and
// leave it where the next step continues. The first thing that does not fit ends the parse with
// nullopt, so a caller gets no partial map. Line feeds are not among the blanks skipped between
// tokens.
void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
}

// The escapes that stand for one character.
constexpr std::pair<char, char> kSimpleEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                    {'n', '\n'}, {'r', '\r'},  {'t', '\t'},
                                                    {'b', '\b'}, {'f', '\f'}};

// The escape after a backslash at `at` (its letter), appended to `out`; `at` ends on its
// last character. False when it is no escape of JSON.
bool ReadEscape(std::string_view text, std::size_t& at, std::string& out) {
  for (const auto& [letter, character] : kSimpleEscapes) {
    if (text[at] == letter) {
      out += character;
      return true;
    }
  }
  // The last of the four digits stands at `at` + 4, so that index must still lie inside the text.
  if (text[at] != 'u' || at + 4 >= text.size()) return false;
  const auto pair = HexToBytes(text.substr(at + 1, 4));  // four hex digits, two bytes
  if (!pair || pair->size() != 2) return false;
  out += Utf8Of(static_cast<unsigned char>((*pair)[0]) << 8 |
                static_cast<unsigned char>((*pair)[1]));
  // This leaves `at` on the last digit, and the loop in ReadString steps past it.
  at += 4;
  return true;
}

// A string literal starting at `at` (its opening quote); `at` ends after the closing one.
std::optional<std::string> ReadString(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at >= text.size() || !ReadEscape(text, at, out)) return std::nullopt;
  }
  // The text ended before a closing quote.
  return std::nullopt;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so the bytes of a multi-byte UTF-8 character are copied as they are; as negative
    // chars they would pass the test for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each adder calls this before it writes its value, so the commas fall between members and none
// leads or trails.
void JsonObject::Name(std::string_view name) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(name) + ":";
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) {
  Name(name);
  members_ += JsonString(text);
  return *this;
}

JsonObject& JsonObject::Add(std::string_view name, long long number) {
  Name(name);
  members_ += std::to_string(number);
  return *this;
}

// A string literal converts to bool more readily than to string_view, so without the const char*
// overload it would land here and be written as true.
JsonObject& JsonObject::Add(std::string_view name, bool flag) {
  Name(name);
  members_ += flag ? "true" : "false";
  return *this;
}

// The value goes in unquoted and unchecked, so it must be complete JSON. ParseFlatJsonObject does
// not read nested values: [1,2] would break off at its comma and fail.
JsonObject& JsonObject::AddJson(std::string_view name, std::string_view json) {
  Name(name);
  members_ += json;
  return *this;
}

std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line) {
  std::map<std::string, std::string> members;
  std::size_t at = 0;
  SkipBlanks(line, at);
  if (at >= line.size() || line[at++] != '{') return std::nullopt;
  SkipBlanks(line, at);
  // An empty object gives an empty map, and whatever follows the closing brace is not looked at.
  if (at < line.size() && line[at] == '}') return members;
  for (;;) {
    SkipBlanks(line, at);
    auto name = ReadString(line, at);
    SkipBlanks(line, at);
    if (!name || at >= line.size() || line[at++] != ':') return std::nullopt;
    SkipBlanks(line, at);
    if (at < line.size() && line[at] == '"') {
      auto value = ReadString(line, at);
      if (!value) return std::nullopt;
      // A name that occurs twice keeps its last value.
      members[*name] = *value;
    } else {
      // A bare value is taken up to a comma, a brace or a space without checking that it is a
      // number or literal. In the map, 1 and "1" look the same.
      const std::size_t start = at;
      while (at < line.size() && line[at] != ',' && line[at] != '}' && line[at] != ' ') ++at;
      if (at == start) return std::nullopt;
      members[*name] = std::string(line.substr(start, at - start));
    }
    SkipBlanks(line, at);
    if (at >= line.size()) return std::nullopt;
    if (line[at] == '}') return members;
    // After a comma the loop wants another name, so {"a":1,} is refused.
    if (line[at++] != ',') return std::nullopt;
  }
}

}  // namespace zepra::tools
