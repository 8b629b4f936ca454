#ifndef VANTORLEX_EMBEDDING_UI_PROJECT_H_
#define VANTORLEX_EMBEDDING_UI_PROJECT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace flutter {

// The compiled UI bundle the engine runs, found under one folder.
struct UiProject {
  explicit UiProject(const std::wstring& folder)
      : assets_path(folder + L"\\flutter_assets"),
        icu_data_path(folder + L"\\icudtl.dat"),
        aot_library_path(folder + L"\\app.so") {}

  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entry_point_name;                    // empty: the default
  std::vector<std::string> entry_point_arguments;  // UTF-8
  int32_t render_preference = 0;
  int32_t thread_policy = 0;
};

}  // namespace flutter

#endif  // VANTORLEX_EMBEDDING_UI_PROJECT_H_
