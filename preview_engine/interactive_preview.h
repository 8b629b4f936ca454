#ifndef VANTORLEX_PREVIEW_ENGINE_INTERACTIVE_PREVIEW_H_
#define VANTORLEX_PREVIEW_ENGINE_INTERACTIVE_PREVIEW_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preview_engine/preview_ui.h"

namespace preview {

// A page about the device: asks the platform for the hardware id and
// whether a session token is stored, and shows the answers. The token itself
// is never shown. It runs until the user closes the window.
class InteractivePreview : public PreviewUi {
 public:
  explicit InteractivePreview(FlutterDesktopEngine& engine);
  void Start() override;

 private:
  void Call(std::string_view method,
            void (InteractivePreview::*on_reply)(const std::vector<uint8_t>&));
  void OnHardwareId(const std::vector<uint8_t>& reply);
  void OnToken(const std::vector<uint8_t>& reply);
  void Show();

  FlutterDesktopEngine& engine_;
  std::wstring device_line_;
  std::wstring token_line_;
};

}  // namespace preview

#endif  // VANTORLEX_PREVIEW_ENGINE_INTERACTIVE_PREVIEW_H_
