#ifndef VANTORLEX_TESTS_SUPPORT_CAPTURED_ERROR_STREAM_H_
#define VANTORLEX_TESTS_SUPPORT_CAPTURED_ERROR_STREAM_H_

#include <iostream>
#include <sstream>
#include <string>

// Catches what the code under test writes to std::cerr while it lives.
class CapturedErrorStream {
 public:
  CapturedErrorStream() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CapturedErrorStream() { std::cerr.rdbuf(previous_); }
  CapturedErrorStream(const CapturedErrorStream&) = delete;
  CapturedErrorStream& operator=(const CapturedErrorStream&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

#endif  // VANTORLEX_TESTS_SUPPORT_CAPTURED_ERROR_STREAM_H_
