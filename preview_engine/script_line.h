#ifndef VANTORLEX_PREVIEW_ENGINE_SCRIPT_LINE_H_
#define VANTORLEX_PREVIEW_ENGINE_SCRIPT_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "embedding/encodable_value.h"

namespace preview {

// The forms of a script line (script_format.h has their keys).
struct BlankLine {};
struct MethodLine {
  std::string method;
  std::optional<flutter::EncodableValue> arguments;
};
struct RawLine {
  std::optional<std::string> channel;  // the security channel when absent
  std::vector<uint8_t> message;
};
struct InspectLine {
  std::string target;  // one of script_format's kInspect names
};
using ScriptLine = std::variant<BlankLine, MethodLine, RawLine, InspectLine>;

// What is wrong with a script line, in words for whoever wrote it; for a
// line that is not JSON, "not JSON" and the column, the JSON parser's count
// of the line's bytes it had read when it stopped.
class ScriptLineError : public std::runtime_error {
 public:
  explicit ScriptLineError(const std::string& reason,
                           std::optional<size_t> column = std::nullopt)
      : std::runtime_error(reason), column_(column) {}

  std::optional<size_t> column() const { return column_; }

 private:
  std::optional<size_t> column_;
};

// One line without its line break. A line must be exactly one form: one that
// is not JSON, holds two forms, an unknown key or a key twice, or a value of
// the wrong kind throws ScriptLineError.
ScriptLine ReadScriptLine(std::string_view text);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_SCRIPT_LINE_H_
