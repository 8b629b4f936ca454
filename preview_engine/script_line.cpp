#include "preview_engine/script_line.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <utility>

#include "preview_engine/json_value.h"
#include "preview_engine/script_format.h"
#include "win32/text.h"

namespace preview {

namespace {

namespace format = script_format;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// ---- not JSON: the parser's wording in a script author's ----

// The parser names a failure in its own terms ("syntax error while parsing
// object key - invalid literal"); these are the ones a script's author meets.
// The first whose words appear in the parser's message names it.
struct ParseFailure {
  const char* parser_words;
  const char* plain;
};

const ParseFailure kParseFailures[] = {
    {"; expected end of input", "more follows the end of the value; a line holds one object"},
    {"missing closing quote", "a string is not closed"},
    {"control character",
     "a string holds a control character, such as a tab; write it as an "
     "escape (\\t)"},
    {"ill-formed UTF-8", "the line is not UTF-8"},
    {"'\\u' must be followed", "\\u needs four hex digits"},
    {"surrogate", "a \\u escape of a surrogate needs its pair"},
    {"invalid number", "a number is malformed"},
    {"while parsing object key", "expected a key in double quotes"},
    {"while parsing object separator", "expected a colon after the key"},
    {"while parsing object -", "expected a comma or the end of the object"},
    {"while parsing array -", "expected a comma or the end of the list"},
    {"while parsing value -", "expected a value"},
};

enum class Container { kObject, kList };

// Where the parser stands, kept by its callback: the containers it has
// opened and not yet closed, and the keys of each object so far.
struct OpenContainer {
  Container kind;
  std::set<std::string> keys;
};

// The parser counts bytes from 1; a person counts characters.
size_t Column(std::string_view text, size_t byte_position) {
  const std::string_view before = text.substr(0, byte_position - 1);
  return 1 + static_cast<size_t>(std::count_if(before.begin(), before.end(), [](char c) {
           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
         }));
}

[[nodiscard]] bool Mentions(const std::string& parser_message, const char* words) {
  return parser_message.find(words) != std::string::npos;
}

std::string PlainParseFailure(const std::string& parser_message) {
  for (const ParseFailure& failure : kParseFailures) {
    if (Mentions(parser_message, failure.parser_words)) return failure.plain;
  }
  return "no JSON value";
}

[[nodiscard]] bool IsPrintable(char c) { return c > ' ' && c < 0x7F; }

[[nodiscard]] bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The parser reports an unexpected token where it ends; a person looks for
// where it starts. A string starts at the last quote before that has no
// backslash escaping it.
size_t TokenStart(std::string_view text, size_t last) {
  if (text[last] == '"') {
    for (size_t quote = last; quote-- > 0;) {
      if (text[quote] != '"') continue;
      size_t backslashes = 0;
      while (backslashes < quote && text[quote - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
    }
    return last;
  }
  size_t start = last;
  while (start > 0 && IsWordCharacter(text[start]) && IsWordCharacter(text[start - 1])) --start;
  return start;
}

// The escape a Windows path meets most: named by the letter after the backslash.
std::string UnknownEscape(char after) {
  return (IsPrintable(after) ? "\\" + std::string(1, after) : std::string("that")) +
         " is no escape in JSON; a backslash in a string is written \\\\";
}

// The parser stops inside a word that is not true, false or null; the word
// starts earlier. Moves `index` to its start.
std::string UnknownWord(std::string_view text, size_t& index) {
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  while (index > 0 && is_word(text[index - 1])) --index;
  size_t end = index;
  while (end < text.size() && is_word(text[end])) ++end;
  if (end == index && IsPrintable(text[index])) end = index + 1;
  return (end > index ? Quoted(text.substr(index, end - index)) : std::string("that")) +
         " is no JSON value; a string needs double quotes";
}

std::string DescribeParseError(std::string_view text, const Json::parse_error& error,
                               const std::vector<OpenContainer>& open) {
  const std::string parser_message = error.what();
  if (error.byte > text.size()) {
    if (!Mentions(parser_message, "unexpected end of input"))
      return "not JSON: " + PlainParseFailure(parser_message);
    if (open.empty()) return "not JSON: the line ends too soon";
    return open.back().kind == Container::kObject ? "not JSON: the object is not closed"
                                                  : "not JSON: the list is not closed";
  }
  size_t index = error.byte - 1;  // where the parser gave up
  std::string plain = PlainParseFailure(parser_message);
  if (Mentions(parser_message, "unexpected ")) {
    index = TokenStart(text, index);
  } else if (Mentions(parser_message, "forbidden character after backslash")) {
    plain = UnknownEscape(text[index]);
  } else if (Mentions(parser_message, "invalid literal") &&
             !Mentions(parser_message, "while parsing object key") &&
             !Mentions(parser_message, "; expected end of input")) {
    plain = UnknownWord(text, index);
  }
  return "not JSON at column " + std::to_string(Column(text, index + 1)) + ": " + plain;
}

Json ParseJson(std::string_view text) {
  std::vector<OpenContainer> open;
  const Json::parser_callback_t track = [&open](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open.push_back({Container::kObject, {}});
        break;
      case Json::parse_event_t::array_start:
        open.push_back({Container::kList, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        open.pop_back();
        break;
      case Json::parse_event_t::key:
        // The parser would keep the last value silently.
        if (!open.back().keys.insert(parsed.get<std::string>()).second) {
          throw ScriptLineError("the key " + Quoted(parsed.get<std::string>()) +
                                " is given twice in one object");
        }
        break;
      case Json::parse_event_t::value:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text, track);
  } catch (const Json::parse_error& error) {
    throw ScriptLineError(DescribeParseError(text, error, open));
  }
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
  std::optional<std::vector<uint8_t>> message =
      win32::FromHex(RequireString(line, format::kRawKey));
  if (!message)
    throw ScriptLineError(Quoted(format::kRawKey) + " must be an even number of hex digits");
  RawLine raw{std::nullopt, std::move(*message)};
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
