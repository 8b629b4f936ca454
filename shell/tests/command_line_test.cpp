#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace shell
