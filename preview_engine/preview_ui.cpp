/*
 * Chooses which UI the engine runs by looking through its entry-point arguments. The script option
 * brings a ScriptRunner with the script and replies paths, and without it an InteractivePreview is
 * made.
 */
#include "preview_engine/preview_ui.h"

#include <algorithm>
#include <string>
#include <vector>

#include "preview_engine/engine.h"
#include "preview_engine/interactive_preview.h"
#include "preview_engine/script_format.h"
#include "preview_engine/script_runner.h"

namespace preview {

namespace {

// The argument after `option`; empty when there is none.
std::string OptionValue(const std::vector<std::string>& arguments, const char* option) {
  auto found = std::find(arguments.begin(), arguments.end(), option);
  // The next argument is taken as it stands, even if it is an option: from "--script",
  // "--replies", "out" the script path is "--replies" and the replies path "out".
  if (found == arguments.end() || std::next(found) == arguments.end()) return {};
  return *std::next(found);
}

}  // namespace

std::unique_ptr<PreviewUi> MakePreviewUi(FlutterDesktopEngine& engine) {
  const std::vector<std::string>& arguments = engine.entry_point_arguments();
  // The option alone decides, so a final "--script" without a path still gives a ScriptRunner,
  // with an empty path.
  if (std::find(arguments.begin(), arguments.end(), script_format::kScriptOption) ==
      arguments.end()) {
    return std::make_unique<InteractivePreview>(engine);
  }
  return std::make_unique<ScriptRunner>(engine,
                                        OptionValue(arguments, script_format::kScriptOption),
                                        OptionValue(arguments, script_format::kRepliesOption));
}

}  // namespace preview
