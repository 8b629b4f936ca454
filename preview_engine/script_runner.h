#ifndef VANTORLEX_PREVIEW_ENGINE_SCRIPT_RUNNER_H_
#define VANTORLEX_PREVIEW_ENGINE_SCRIPT_RUNNER_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview_engine/json_value.h"
#include "preview_engine/preview_ui.h"
#include "preview_engine/script_line.h"
#include "win32/replacement_file.h"
#include "win32/unique_handle.h"

namespace preview {

// The scripted UI for tests. Runs the script's lines in order, each after
// the reply to the one before has arrived, writes one reply line per script
// line into a new file beside the replies file, which takes its name once
// the last line is answered, and closes the top-level window at the end.
class ScriptRunner : public PreviewUi {
 public:
  // Paths in UTF-8.
  ScriptRunner(FlutterDesktopEngine& engine, std::string script_path, std::string replies_path);
  void Start() override;

 private:
  [[nodiscard]] bool OpenFiles();
  [[nodiscard]] bool ReadScript();
  [[nodiscard]] bool RefuseReplies() const;
  void FinishReplies();
  // Runs lines until one waits for a reply; closes the window after the last.
  void RunLines();
  // True when the line sent a message and waits for its reply.
  [[nodiscard]] bool RunLine(const std::string& text);
  [[nodiscard]] bool Run(BlankLine line);
  [[nodiscard]] bool Run(MethodLine line);
  [[nodiscard]] bool Run(RawLine line);
  [[nodiscard]] bool Run(InspectLine line);
  void SendToChannel(std::string channel, std::vector<uint8_t> message);
  void OnReply(const std::vector<uint8_t>& reply);
  Json Inspect(const std::string& target) const;
  HWND TopLevelWindow() const;
  Json InspectWindow() const;
  Json InspectEngine() const;
  // "line N: why", or "line N, column C: why" for a line that is not JSON.
  void WriteRefusal(const char* reason, std::optional<size_t> column);
  // Writes one reply line; after a write that failed, nothing more.
  void Write(const Json& line);
  [[nodiscard]] bool CannotWrite(const char* action, win32::ErrorCode error) const;
  void ShowProgress();
  void CloseWindow();

  FlutterDesktopEngine& engine_;
  std::string script_path_;
  std::string replies_path_;
  std::vector<std::string> lines_;
  size_t next_line_ = 0;
  // Held open for reading until the replies take their name, so that the
  // replies file can be told from it; and its bytes, which know it again.
  win32::FileHandle script_file_;
  std::vector<uint8_t> script_;
  std::optional<win32::ReplacementFile> replies_;
  bool replies_failed_ = false;
};

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_SCRIPT_RUNNER_H_
