#ifndef VANTORLEX_TESTS_SUPPORT_IMPORT_PATCH_H_
#define VANTORLEX_TESTS_SUPPORT_IMPORT_PATCH_H_

namespace test_support {

// Replaces the entry of one imported function in this executable's import
// address table, and restores it when it goes. Lets a test see or fail the
// Windows calls that code linked into the test executable makes.
class ScopedImportPatch {
 public:
  ScopedImportPatch(const wchar_t* module, const char* function, void* replacement);
  ~ScopedImportPatch();
  ScopedImportPatch(const ScopedImportPatch&) = delete;
  ScopedImportPatch& operator=(const ScopedImportPatch&) = delete;

  bool patched() const { return slot_ != nullptr; }
  // The function the entry held before, for a replacement that passes calls on.
  template <typename Function>
  Function original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace test_support

#endif  // VANTORLEX_TESTS_SUPPORT_IMPORT_PATCH_H_
