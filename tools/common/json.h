// The JSON the tools write (one flat object per line or per result) and read back (their
// own transcripts).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zepra::tools {

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// Builds one flat JSON object, members in the order added.
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, std::string_view text);
  JsonObject& Add(std::string_view name, const char* text) {
    return Add(name, std::string_view(text));
  }
  JsonObject& Add(std::string_view name, long long number);
  JsonObject& Add(std::string_view name, int number) {
    return Add(name, static_cast<long long>(number));
  }
  JsonObject& Add(std::string_view name, bool flag);
  // A member whose value is JSON already (an object or an array).
  JsonObject& AddJson(std::string_view name, std::string_view json);
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  void Name(std::string_view name);
  std::string members_;
};

// The members of one flat object (strings, numbers, true/false/null) as text: numbers and
// literals as written, strings unescaped. Nullopt when the line is not such an object.
std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line);

}  // namespace zepra::tools
