#ifndef VANTORLEX_PREVIEW_ENGINE_JSON_FAULT_H_
#define VANTORLEX_PREVIEW_ENGINE_JSON_FAULT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace preview {

// Why a line is not JSON, in words for whoever wrote it: "not JSON at column
// N: ..." (columns count characters), or "not JSON: ..." where the line ends
// too soon. The line is read here by JSON's own grammar, never from the
// parser's wording; `parser_position`, the parser's count of bytes read when
// it stopped, only names the column should this reading find no fault.
std::string DescribeJsonFault(std::string_view text, size_t parser_position);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_JSON_FAULT_H_
