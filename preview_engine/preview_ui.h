#ifndef VANTORLEX_PREVIEW_ENGINE_PREVIEW_UI_H_
#define VANTORLEX_PREVIEW_ENGINE_PREVIEW_UI_H_

#include <memory>

struct FlutterDesktopEngine;

namespace preview {

// The heading of every page the preview draws.
inline constexpr wchar_t kPageTitle[] = L"vantorlex_launcher";

// The part the application's UI plays: started by the engine once the first
// frame is on screen, it talks to the platform through the messenger.
class PreviewUi {
 public:
  virtual ~PreviewUi() = default;
  virtual void Start() = 0;
};

// The scripted UI when the entry-point arguments name a script, else the
// interactive preview.
std::unique_ptr<PreviewUi> MakePreviewUi(FlutterDesktopEngine& engine);

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_PREVIEW_UI_H_
