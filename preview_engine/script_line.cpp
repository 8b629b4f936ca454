#include "preview_engine/script_line.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "embedding/standard_codec_constants.h"
#include "preview_engine/json_value.h"
#include "preview_engine/script_format.h"
#include "text/hex.h"
#include "win32/text.h"

namespace preview {

namespace {

namespace format = script_format;

// Built by appending: GCC 12 warns falsely about a literal + std::string here.
std::string Quoted(std::string_view text) {
  std::string quoted{'"'};
  quoted.append(text).append(1, '"');
  return quoted;
}

// ---- reading a line once, before anything is built from it ----

// The parser's kinds of failure, by their documented ids: a number too large
// for a double has its own; every other failure is JSON's syntax.
constexpr int kNumberOverflow = 406;

constexpr char kNotJson[] = "not JSON";

// Lines may nest lists and objects inside their own object as deep as the
// channel decodes values.
constexpr size_t kMaxOpenContainers = flutter::standard_codec::kMaxNestingDepth + 1;

[[nodiscard]] bool IsWrittenAsInteger(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

// Reads the line without building anything and stops at the first thing to
// refuse: not JSON (said with the parser's own count of bytes read, never
// its words, which change with the library); nested deeper than the channel
// takes (what is built from a line, its value, its message and its reply's
// description, is built recursively, so a line of thousands of levels would
// exhaust the stack); a key given twice, which the parser would keep
// silently; a number that no channel value holds.
class LineCheck final : public nlohmann::json_sax<Json> {
 public:
  // Why the line is refused, once Json::sax_parse has returned false.
  ScriptLineError refusal() const { return ScriptLineError(refusal_, column_); }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t number) override {
    return number <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max()) ||
           Refuse(IntegerOutOfRange(std::to_string(number)));
  }
  // An integer beyond 64 bits comes as a double, with the text it had.
  bool number_float(number_float_t, const string_t& written) override {
    return !IsWrittenAsInteger(written) || Refuse(IntegerOutOfRange(written));
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override {
    return keys_.back().insert(key).second ||
           Refuse("the key " + Quoted(key) + " is given twice in one object");
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const Json::exception& error) override {
    // Beyond a double: an integer so long is still refused as an integer.
    if (error.id == kNumberOverflow) {
      return Refuse(IsWrittenAsInteger(token) ? IntegerOutOfRange(token) : NumberOutOfRange(token));
    }
    column_ = position;
    return Refuse(kNotJson);
  }

 private:
  bool Open() {
    if (keys_.size() == kMaxOpenContainers) {
      return Refuse("lists and objects nest more than " +
                    std::to_string(flutter::standard_codec::kMaxNestingDepth) +
                    " deep, deeper than the channel takes");
    }
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    keys_.pop_back();
    return true;
  }
  // False, which stops the parser.
  bool Refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  std::vector<std::set<std::string>> keys_;  // of each open container
  std::string refusal_;
  std::optional<size_t> column_;
};

Json ParseJson(std::string_view text) {
  LineCheck check;
  if (!Json::sax_parse(text, &check)) throw check.refusal();
  return Json::parse(text);
}

// ---- the forms ----

struct Form {
  const char* key;                // names the form
  std::vector<const char*> keys;  // all it takes, its own first
};

const Form kForms[] = {
    {format::kMethodKey, {format::kMethodKey, format::kArgsKey}},
    {format::kRawKey, {format::kRawKey, format::kChannelKey}},
    {format::kInspectKey, {format::kInspectKey}},
};

const char* const kInspectTargets[] = {format::kInspectWindow, format::kInspectArgs,
                                       format::kInspectEngine};

// "a", "a and b", "a, b and c"
template <typename Names>
std::string Listed(const Names& names, const char* last_joint) {
  std::string text;
  const size_t count = std::size(names);
  size_t index = 0;
  for (const auto& name : names) {
    if (index > 0) text += index + 1 == count ? last_joint : ", ";
    text += Quoted(name);
    ++index;
  }
  return text;
}

const char* Article(std::string_view word) {
  return std::string_view("aeiou").find(word.front()) != std::string_view::npos ? "an" : "a";
}

const Form& FormOf(const Json& line) {
  std::vector<const Form*> present;
  std::vector<std::string_view> names;
  for (const Form& form : kForms) {
    if (line.contains(form.key)) {
      present.push_back(&form);
      names.push_back(form.key);
    }
  }
  if (present.empty()) {
    throw ScriptLineError("a script line needs " +
                          Listed(std::vector<std::string_view>{format::kMethodKey, format::kRawKey,
                                                               format::kInspectKey},
                                 " or "));
  }
  if (present.size() > 1) {
    throw ScriptLineError(Listed(names, " and ") +
                          " cannot share a line: a line is one call, one raw message or one "
                          "inspection");
  }
  return *present.front();
}

void RequireOwnKeys(const Json& line, const Form& form) {
  // A named key, not a structured binding: clang before 16 cannot capture one.
  for (const auto& item : line.items()) {
    const std::string& key = item.key();
    if (std::none_of(form.keys.begin(), form.keys.end(),
                     [&key](const char* known) { return key == known; })) {
      throw ScriptLineError(
          Quoted(key) + " does not belong in " + Article(form.key) + " " + Quoted(form.key) +
          " line, which takes " +
          (form.keys.size() == 1 ? "only " + Quoted(form.key) : Listed(form.keys, " and ")));
    }
  }
}

const std::string& RequireString(const Json& line, const char* key) {
  const Json& value = line[key];
  if (!value.is_string()) throw ScriptLineError(Quoted(key) + " must be a string");
  return value.get_ref<const std::string&>();
}

MethodLine ReadMethod(const Json& line) {
  MethodLine method{RequireString(line, format::kMethodKey), std::nullopt};
  if (line.contains(format::kArgsKey)) {
    try {
      method.arguments = JsonToValue(line[format::kArgsKey]);
    } catch (const JsonMappingError& error) {
      throw ScriptLineError(Quoted(format::kArgsKey) + ": " + error.what());
    }
  }
  return method;
}

RawLine ReadRaw(const Json& line) {
  const std::string& hex = RequireString(line, format::kRawKey);
  if (const char* fault = HexFault(hex)) {
    throw ScriptLineError(Quoted(format::kRawKey) + " is " + fault);
  }
  RawLine raw{std::nullopt, text::FromHex(hex).value()};
  if (line.contains(format::kChannelKey)) raw.channel = RequireString(line, format::kChannelKey);
  return raw;
}

InspectLine ReadInspect(const Json& line) {
  const std::string& target = RequireString(line, format::kInspectKey);
  if (std::none_of(std::begin(kInspectTargets), std::end(kInspectTargets),
                   [&target](const char* known) { return target == known; })) {
    throw ScriptLineError("nothing to inspect by the name " + Quoted(target) + "; " +
                          Quoted(format::kInspectKey) + " takes " +
                          Listed(kInspectTargets, " or "));
  }
  return InspectLine{target};
}

[[nodiscard]] bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

ScriptLine ReadScriptLine(std::string_view text) {
  if (IsBlank(text)) return BlankLine{};
  const Json line = ParseJson(text);
  if (!line.is_object()) throw ScriptLineError("a script line must be a JSON object");
  const Form& form = FormOf(line);
  RequireOwnKeys(line, form);
  const std::string_view key = form.key;
  if (key == format::kMethodKey) return ReadMethod(line);
  if (key == format::kRawKey) return ReadRaw(line);
  return ReadInspect(line);
}

}  // namespace preview
