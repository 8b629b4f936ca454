#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(WideToUtf8Test, ConvertsStrictly) {
  struct Case {
    std::wstring text;
    std::string utf8;
  };
  // Expected bytes written by hand from the UTF-8 encoding rules.
  const Case cases[] = {
      {L"", ""},
      {L"plain ascii", "plain ascii"},
      {L"\u00e9", "\xc3\xa9"},
      {L"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
      {L"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::wstring(L"a") + wchar_t(0xD800) + L"b", ""},         // unpaired high surrogate
      {std::wstring(L"a") + wchar_t(0xDC00), ""},                // unpaired low surrogate
      {std::wstring(1, wchar_t(0xDE00)) + wchar_t(0xD83D), ""},  // pair in the wrong order
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(c.text.c_str()), c.utf8);
  EXPECT_EQ(WideToUtf8(nullptr), "");
}

// Split by CommandLineToArgvW's rules, the answers written by hand: the
// program's name, quoted or not, is no argument of the UI's.
TEST(ArgumentsAfterProgramNameTest, LeavesOutTheProgramName) {
  struct Case {
    const wchar_t* command_line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {L"vantorlex_launcher.exe", {}},
      {L"\"C:\\Program Files\\vantorlex_launcher.exe\"", {}},
      {L"vantorlex_launcher.exe --script calls.jsonl", {"--script", "calls.jsonl"}},
      {L"\"C:\\Program Files\\vantorlex_launcher.exe\" \"two words\" \\\"quoted\\\" \"\"",
       {"two words", "\"quoted\"", ""}},
      {L"vantorlex_launcher.exe \u00e9t\u00e9", {"\xc3\xa9t\xc3\xa9"}},
      // Not UTF-16: an empty argument in its place, the others as they are.
      {L"vantorlex_launcher.exe a\xD800" L"b c", {"", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgumentsAfterProgramName(c.command_line), c.arguments)
        << testing::PrintToString(std::wstring(c.command_line));
  }
}

}  // namespace
}  // namespace shell
