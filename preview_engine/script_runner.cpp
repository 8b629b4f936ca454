#include "preview_engine/script_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "embedding/standard_codec.h"
#include "preview_engine/engine.h"
#include "preview_engine/preview_ui.h"
#include "preview_engine/script_format.h"
#include "preview_engine/script_line.h"
#include "security/security_channel_protocol.h"
#include "text/hex.h"
#include "win32/file_errors.h"
#include "win32/file_identity.h"
#include "win32/replacement_file.h"
#include "win32/text.h"

namespace preview {

namespace {

namespace format = script_format;

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// A path that is not UTF-8 becomes the empty path, which opens nothing.
std::filesystem::path WidePath(const std::string& utf8) {
  return std::filesystem::path(win32::ToUtf16(utf8).value_or(std::wstring()));
}

// Said at once on the error stream, for whoever started the run; false, for
// the caller to return.
bool CannotOpen(const char* what, const std::string& path) {
  std::fprintf(stderr, "Cannot open the preview %s \"%s\".\n", what, path.c_str());
  std::fflush(stderr);
  return false;
}

// The decoded envelope's fields, when the bytes are one, and always the bytes.
Json DescribeReply(const std::vector<uint8_t>& bytes) {
  // Bytes that do not decode as an envelope leave a line with the raw key alone.
  Json line = Json::object();
  const std::optional<flutter::MethodReply> reply =
      flutter::StandardMethodCodec::GetInstance().DecodeReply(bytes.data(), bytes.size());
  if (reply) {
    switch (reply->kind) {
      case flutter::MethodReply::Kind::kSuccess:
        line[format::kReplyKey] = format::kReplySuccess;
        line[format::kValueKey] = ValueToJson(reply->value);
        break;
      case flutter::MethodReply::Kind::kError:
        line[format::kReplyKey] = format::kReplyError;
        line[format::kCodeKey] = reply->code;
        // An error without a message is written with a null message, whereas null details leave
        // their key out.
        line[format::kMessageKey] = reply->message ? Json(*reply->message) : Json(nullptr);
        if (!reply->details.IsNull()) line[format::kDetailsKey] = ValueToJson(reply->details);
        break;
      case flutter::MethodReply::Kind::kNotImplemented:
        line[format::kReplyKey] = format::kReplyNotImplemented;
        break;
    }
  }
  line[format::kRawKey] = text::ToHex(bytes);
  return line;
}

std::string WindowText(HWND window) {
  // The extra character is room for the terminator that GetWindowTextW writes. A title of 5
  // characters gets a buffer of 6, and the resize cuts it to the 5 copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return win32::ToUtf8(text).value_or(std::string());
}

std::string WindowClassName(HWND window) {
  wchar_t name[256] = {};
  // A failed call returns 0, which gives an empty name.
  const int length = std::max(GetClassNameW(window, name, static_cast<int>(std::size(name))), 0);
  return win32::ToUtf8({name, static_cast<size_t>(length)}).value_or(std::string());
}

}  // namespace

ScriptRunner::ScriptRunner(FlutterDesktopEngine& engine, std::string script_path,
                           std::string replies_path)
    : engine_(engine),
      script_path_(std::move(script_path)),
      replies_path_(std::move(replies_path)) {}

void ScriptRunner::Start() {
  if (!OpenFiles()) {
    CloseWindow();
    return;
  }
  RunLines();
}

bool ScriptRunner::OpenFiles() {
  const std::wstring script_path = WidePath(script_path_).wstring();
  const std::wstring replies_path = WidePath(replies_path_).wstring();
  // Taken before the script is opened: what the sharing check shows of the
  // replies' name before and after tells whether it is the script.
  const win32::SameFileWatch watch(replies_path);
  script_file_.reset(CreateFileW(script_path.c_str(), GENERIC_READ, win32::kShareAll, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  if (!script_file_ || !ReadScript()) return CannotOpen("script", script_path_);
  // Replies written over the script would destroy it, in whatever spelling
  // it is named.
  if (watch.IsWatched(script_file_.get()) == win32::SameFile::kYes) return RefuseReplies();
  win32::ErrorCode error;
  replies_ = win32::ReplacementFile::Create(replies_path, L"writing", error);
  if (!replies_) return CannotWrite("open", error);
  return true;
}

// Lines end in a line feed, a carriage return before it aside; a last line
// without one counts too.
bool ScriptRunner::ReadScript() {
  std::string text;
  char block[65536];
  for (DWORD read = 0;; text.append(block, read)) {
    if (!ReadFile(script_file_.get(), block, sizeof(block), &read, nullptr)) return false;
    if (read == 0) break;
  }
  script_.assign(text.begin(), text.end());
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, 3);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
  return true;
}

bool ScriptRunner::RefuseReplies() const {
  std::fprintf(stderr,
               "The preview replies file \"%s\" is the script itself; writing the replies would "
               "destroy it.\n",
               replies_path_.c_str());
  std::fflush(stderr);
  return false;
}

// The replies take the name given only once all are written, and never where
// the script is, should a name have hidden it until now (a FUSE mirror of its
// folder); after a write that failed, an earlier replies file stays.
void ScriptRunner::FinishReplies() {
  if (!replies_ || replies_failed_) return;
  const std::wstring replies_path = WidePath(replies_path_).wstring();
  if (const win32::ErrorCode error = replies_->Flush()) {
    static_cast<void>(CannotWrite("write", error));
  } else if (win32::ReaderOrItsMarkIsAt(script_file_.get(), replies_path,
                                        win32::EndMarkOf(script_)) == win32::SameFile::kYes) {
    static_cast<void>(RefuseReplies());
  } else if (const win32::ErrorCode replaced = replies_->Replace()) {
    static_cast<void>(CannotWrite("write", replaced));
  }
  replies_.reset();
}

void ScriptRunner::RunLines() {
  while (next_line_ < lines_.size()) {
    const std::string& text = lines_[next_line_++];
    ShowProgress();
    if (RunLine(text)) return;
  }
  FinishReplies();
  CloseWindow();
}

bool ScriptRunner::RunLine(const std::string& text) {
  // A refused line is answered all the same, so that reply lines pair with
  // script lines; the line number is for whoever reads the replies alone.
  try {
    return std::visit([this](auto&& line) { return Run(std::move(line)); }, ReadScriptLine(text));
  } catch (const ScriptLineError& error) {
    WriteRefusal(error.what(), error.column());
  } catch (const std::exception& error) {
    WriteRefusal(error.what(), std::nullopt);
  }
  return false;
}

void ScriptRunner::WriteRefusal(const char* reason, std::optional<size_t> column) {
  std::string where = "line " + std::to_string(next_line_);
  if (column) where += ", column " + std::to_string(*column);
  Write(Json{{format::kErrorKey, where + ": " + reason}});
}

bool ScriptRunner::Run(BlankLine) {
  Write(Json{{format::kSkippedKey, format::kSkippedBlankLine}});
  return false;
}

bool ScriptRunner::Run(MethodLine line) {
  // Stays null when the line has no arguments key.
  std::unique_ptr<flutter::EncodableValue> arguments;
  if (line.arguments)
    arguments = std::make_unique<flutter::EncodableValue>(std::move(*line.arguments));
  SendToChannel(security::protocol::kChannelName,
                flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(
                    flutter::MethodCall(std::move(line.method), std::move(arguments))));
  return true;
}

bool ScriptRunner::Run(RawLine line) {
  // The bytes go out as written, without the method codec, so a script can send messages that are
  // not valid calls.
  SendToChannel(line.channel.value_or(security::protocol::kChannelName), std::move(line.message));
  return true;
}

bool ScriptRunner::Run(InspectLine line) {
  Write(Inspect(line.target));
  return false;
}

void ScriptRunner::SendToChannel(std::string channel, std::vector<uint8_t> message) {
  // The reply comes from a later task, after RunLines has left its loop, so a long script does not
  // nest one call inside another.
  engine_.messenger().Send(std::move(channel), std::move(message),
                           [this](std::vector<uint8_t> reply) { OnReply(reply); });
}

void ScriptRunner::OnReply(const std::vector<uint8_t>& reply) {
  // Written before the next line runs, which may write a line of its own at once.
  Write(DescribeReply(reply));
  RunLines();
}

Json ScriptRunner::Inspect(const std::string& target) const {
  if (target == format::kInspectWindow) return Json{{format::kWindowKey, InspectWindow()}};
  if (target == format::kInspectArgs)
    return Json{{format::kArgsReplyKey, engine_.entry_point_arguments()}};
  // ReadScriptLine admits just three targets, so what remains here is the engine.
  return Json{{format::kEngineKey, InspectEngine()}};
}

// A view that no window holds has none.
HWND ScriptRunner::TopLevelWindow() const {
  HWND view = engine_.view() != nullptr ? engine_.view()->window() : nullptr;
  HWND window = view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
  // GetAncestor returns the view itself when it has no parent, and both are null when there is no
  // view; either way the result is null.
  return window != view ? window : nullptr;
}

Json ScriptRunner::InspectWindow() const {
  HWND window = TopLevelWindow();
  // RunLine turns this into an error line and the script goes on.
  if (window == nullptr) throw ScriptLineError("no window holds the view");
  RECT bounds{};
  GetWindowRect(window, &bounds);
  // Position and size are those of the whole window, frame included: edges at 100 and 900 give an
  // x of 100 and a width of 800.
  return Json{{format::kTitleKey, WindowText(window)},
              {format::kClassKey, WindowClassName(window)},
              {format::kXKey, bounds.left},
              {format::kYKey, bounds.top},
              {format::kWidthKey, bounds.right - bounds.left},
              {format::kHeightKey, bounds.bottom - bounds.top},
              {format::kVisibleKey, IsWindowVisible(window) != FALSE},
              {format::kDpiKey, FlutterDesktopGetDpiForMonitor(
                                    MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST))}};
}

// Reads the counters as they stand when the line runs; messages from earlier lines have had their
// replies by then.
Json ScriptRunner::InspectEngine() const {
  const PreviewEngineStatistics& statistics = engine_.statistics();
  return Json{{format::kFramesKey, statistics.frames_produced},
              {format::kFontReloadsKey, statistics.font_reloads},
              {format::kMessagesDeliveredKey, statistics.messages_delivered},
              {format::kRepliesReceivedKey, statistics.replies_received}};
}

// Replies may carry bytes that are not UTF-8; those are written replaced.
// A write that fails (a full disk) is said once, with its reason, and nothing
// is written after it: the new file goes, and the replies' name is left as it
// was, which the run notices.
void ScriptRunner::Write(const Json& line) {
  if (replies_failed_) return;
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
  if (const win32::ErrorCode error = replies_->Write(text.data(), text.size())) {
    replies_failed_ = true;
    static_cast<void>(CannotWrite("write", error));
    replies_->Discard();
  }
}

// Said at once on the error stream, with the reason; false, for the caller
// to return.
bool ScriptRunner::CannotWrite(const char* action, win32::ErrorCode error) const {
  std::fprintf(stderr, "Cannot %s the preview replies file \"%s\": %s.\n", action,
               replies_path_.c_str(),
               win32::FileErrorReason(error.code(), WidePath(replies_path_).wstring()).c_str());
  std::fflush(stderr);
  return false;
}

void ScriptRunner::ShowProgress() {
  engine_.ShowPage(Page{kPageTitle,
                        {L"Running the preview script: line " + std::to_wstring(next_line_) +
                         L" of " + std::to_wstring(lines_.size())}});
}

void ScriptRunner::CloseWindow() {
  HWND window = TopLevelWindow();
  // Posted rather than sent, so the window handles it from its message queue and not inside this
  // call. Without a window nothing happens.
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace preview
