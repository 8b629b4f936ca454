#include "preview_engine/json_fault.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "win32/text.h"

namespace preview {

namespace {

constexpr size_t kNowhere = std::string_view::npos;

// Where a line leaves JSON's grammar, as a byte index (kNowhere where it
// ends too soon), and why.
struct Fault {
  size_t at;
  std::string words;
};

constexpr char kControlCharacter[] =
    "a string holds a control character, such as a tab; write it as an escape (\\t)";
constexpr char kNotUtf8[] = "the line is not UTF-8";
constexpr char kFourHexDigits[] = "\\u needs four hex digits";
constexpr char kSurrogate[] = "a \\u escape of a surrogate needs its pair";
constexpr char kStringNotClosed[] = "a string is not closed";

[[nodiscard]] bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
[[nodiscard]] bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
[[nodiscard]] bool IsPrintable(char c) { return c > ' ' && c < 0x7F; }

// What is not JSON's punctuation, a quote, a space or a control character
// belongs to a bare word: a number, true, false, null, or a mistake.
[[nodiscard]] bool IsWordCharacter(char c) {
  return !IsJsonSpace(c) && !IsControl(c) && std::string_view("{}[],:\"").find(c) == kNowhere;
}

// The bytes of the UTF-8 character that starts at `index`, or 0 where none does.
size_t Utf8Length(std::string_view text, size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size() - index) return 0;
  return win32::ToUtf16(text.substr(index, length)) ? length : 0;
}

// The first byte of `text` that starts no UTF-8 character, or kNowhere.
size_t FirstNonUtf8(std::string_view text) {
  for (size_t index = 0; index < text.size();) {
    const size_t length = Utf8Length(text, index);
    if (length == 0) return index;
    index += length;
  }
  return kNowhere;
}

// Where a number stops following JSON's grammar (the word's length when it
// ends too soon), or kNowhere for a number.
size_t NumberBreak(std::string_view word) {
  size_t index = 0;
  auto digits = [&] {
    const size_t first = index;
    while (index < word.size() && IsDigit(word[index])) ++index;
    return index > first;
  };
  if (word[index] == '-') ++index;
  if (index < word.size() && word[index] == '0') {
    ++index;
  } else if (!digits()) {
    return index;
  }
  if (index < word.size() && word[index] == '.') {
    ++index;
    if (!digits()) return index;
  }
  if (index < word.size() && (word[index] == 'e' || word[index] == 'E')) {
    ++index;
    if (index < word.size() && (word[index] == '+' || word[index] == '-')) ++index;
    if (!digits()) return index;
  }
  return index == word.size() ? kNowhere : index;
}

// The escape a Windows path meets most: named by the letter after the backslash.
std::string UnknownEscape(char after) {
  std::string words = IsPrintable(after) ? std::string{'\\', after} : std::string("that");
  return words + " is no escape in JSON; a backslash in a string is written \\\\";
}

enum class Container { kObject, kList };
enum class Expect { kValue, kKey, kColon, kCommaOrEnd };

// Reads a line as JSON's grammar does, token by token, up to its first fault.
class FaultFinder {
 public:
  explicit FaultFinder(std::string_view text) : text_(text) {}

  // Nothing when the line is one JSON value.
  std::optional<Fault> Find() {
    for (;;) {
      while (position_ < text_.size() && IsJsonSpace(text_[position_])) ++position_;
      if (position_ == text_.size()) return AtEnd();
      if (std::optional<Fault> fault = Step()) return fault;
    }
  }

 private:
  std::optional<Fault> AtEnd() const {
    if (open_.empty()) {
      if (expect_ == Expect::kCommaOrEnd) return std::nullopt;
      return Fault{kNowhere, "the line ends too soon"};
    }
    return Fault{kNowhere, open_.back() == Container::kObject ? "the object is not closed"
                                                              : "the list is not closed"};
  }

  std::optional<Fault> Step() {
    const char c = text_[position_];
    switch (expect_) {
      case Expect::kKey:
        if (c == '}' && just_opened_) return Close();
        if (c != '"') return Fault{position_, "expected a key in double quotes"};
        expect_ = Expect::kColon;
        return ReadString();
      case Expect::kColon:
        if (c != ':') return Fault{position_, "expected a colon after the key"};
        ++position_;
        expect_ = Expect::kValue;
        return std::nullopt;
      case Expect::kValue:
        return ReadValue(c);
      case Expect::kCommaOrEnd:
        return ReadAfterValue(c);
    }
    return std::nullopt;
  }

  std::optional<Fault> ReadValue(char c) {
    if (c == ']' && just_opened_) return Close();
    if (c == '{' || c == '[') {
      ++position_;
      open_.push_back(c == '{' ? Container::kObject : Container::kList);
      expect_ = c == '{' ? Expect::kKey : Expect::kValue;
      just_opened_ = true;
      return std::nullopt;
    }
    just_opened_ = false;
    expect_ = Expect::kCommaOrEnd;
    if (c == '"') return ReadString();
    if (!IsWordCharacter(c)) return Fault{position_, "expected a value"};
    return ReadWord();
  }

  std::optional<Fault> ReadAfterValue(char c) {
    if (open_.empty())
      return Fault{position_, "more follows the end of the value; a line holds one object"};
    const bool in_object = open_.back() == Container::kObject;
    if (c == ',') {
      ++position_;
      expect_ = in_object ? Expect::kKey : Expect::kValue;
      just_opened_ = false;
      return std::nullopt;
    }
    if (c == (in_object ? '}' : ']')) return Close();
    return Fault{position_, in_object ? "expected a comma or the end of the object"
                                      : "expected a comma or the end of the list"};
  }

  std::optional<Fault> Close() {
    ++position_;
    open_.pop_back();
    expect_ = Expect::kCommaOrEnd;
    just_opened_ = false;
    return std::nullopt;
  }

  // From the opening quote to past the closing one.
  std::optional<Fault> ReadString() {
    size_t index = position_ + 1;
    while (index < text_.size()) {
      const char c = text_[index];
      if (c == '"') {
        position_ = index + 1;
        return std::nullopt;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fault{index, kControlCharacter};
      if (c == '\\') {
        if (std::optional<Fault> fault = ReadEscape(index)) return fault;
        continue;
      }
      const size_t length = Utf8Length(text_, index);
      if (length == 0) return Fault{index, kNotUtf8};
      index += length;
    }
    return Fault{kNowhere, kStringNotClosed};
  }

  // From the backslash at `index` to past the escape.
  std::optional<Fault> ReadEscape(size_t& index) {
    if (index + 1 == text_.size()) return Fault{kNowhere, kStringNotClosed};
    const char kind = text_[index + 1];
    if (std::string_view("\"\\/bfnrt").find(kind) != kNowhere) {
      index += 2;
      return std::nullopt;
    }
    if (kind != 'u') return Fault{index + 1, UnknownEscape(kind)};
    // A surrogate is half of a character: the high half, then the low one.
    const size_t start = index;
    unsigned unit = 0;
    if (std::optional<Fault> fault = ReadUnit(index, unit)) return fault;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Fault{start, kSurrogate};
    if (unit < 0xD800 || unit > 0xDBFF) return std::nullopt;
    if (text_.substr(index, 2) != "\\u") return Fault{start, kSurrogate};
    if (std::optional<Fault> fault = ReadUnit(index, unit)) return fault;
    if (unit < 0xDC00 || unit > 0xDFFF) return Fault{start, kSurrogate};
    return std::nullopt;
  }

  // The four hex digits of the "\u" at `index`, moving past them.
  std::optional<Fault> ReadUnit(size_t& index, unsigned& unit) {
    const size_t digits = index + 2;
    for (size_t at = digits; at < digits + 4; ++at) {
      if (at == text_.size()) return Fault{kNowhere, kFourHexDigits};
      if (!IsHexDigit(text_[at])) return Fault{at, kFourHexDigits};
    }
    std::from_chars(text_.data() + digits, text_.data() + digits + 4, unit, 16);
    index = digits + 4;
    return std::nullopt;
  }

  // A bare word: a number, a literal, or what a string without quotes leaves.
  std::optional<Fault> ReadWord() {
    size_t end = position_;
    while (end < text_.size() && IsWordCharacter(text_[end])) ++end;
    const std::string_view word = text_.substr(position_, end - position_);
    if (const size_t bad = FirstNonUtf8(word); bad != kNowhere) return Fault{position_ + bad, kNotUtf8};
    if (word == "true" || word == "false" || word == "null") {
      position_ = end;
      return std::nullopt;
    }
    if (IsDigit(word.front()) || std::string_view("-+.").find(word.front()) != kNowhere) {
      const size_t broken = NumberBreak(word);
      if (broken == kNowhere) {
        position_ = end;
        return std::nullopt;
      }
      return Fault{position_ + broken, "a number is malformed"};
    }
    std::string words{'"'};
    words.append(word).append("\" is no JSON value; a string needs double quotes");
    return Fault{position_, std::move(words)};
  }

  std::string_view text_;
  size_t position_ = 0;
  std::vector<Container> open_;
  Expect expect_ = Expect::kValue;
  bool just_opened_ = false;
};

// A person counts characters from 1, where the bytes of one count once.
size_t Column(std::string_view text, size_t index) {
  size_t column = 1;
  for (size_t i = 0; i < index; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

}  // namespace

std::string DescribeJsonFault(std::string_view text, size_t parser_position) {
  const Fault fault = FaultFinder(text).Find().value_or(
      Fault{parser_position > 0 ? parser_position - 1 : 0, "the JSON parser stops here"});
  if (fault.at >= text.size()) return "not JSON: " + fault.words;
  return "not JSON at column " + std::to_string(Column(text, fault.at)) + ": " + fault.words;
}

}  // namespace preview
