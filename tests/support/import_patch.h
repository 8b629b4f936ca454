#ifndef VANTORLEX_TESTS_SUPPORT_IMPORT_PATCH_H_
#define VANTORLEX_TESTS_SUPPORT_IMPORT_PATCH_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// A buffer that a seam saw handed over in a call: where it lay, and its bytes
// copied at the call. The place is kept as a number, for comparing only: a
// test never reads through it once the call has returned.
struct SeenBuffer {
  SeenBuffer() = default;
  SeenBuffer(const void* data, std::size_t size);

  std::uintptr_t place = 0;  // 0: no call seen
  std::vector<std::uint8_t> bytes;
};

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
