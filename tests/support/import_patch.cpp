/*
 * Redirects one imported function by walking the executable's import descriptors and overwriting
 * the first address-table slot that holds the function's address. The constructor keeps the slot
 * and its old pointer, and the destructor writes that pointer back. A null slot means that nothing
 * was changed, so there is nothing to undo.
 */
#include "tests/support/import_patch.h"

#include <windows.h>

namespace test_support {

SeenBuffer::SeenBuffer(const void* data, std::size_t size)
    : place(reinterpret_cast<std::uintptr_t>(data)),
      bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {
}

ScopedImportPatch::ScopedImportPatch(const wchar_t* module, const char* function,
                                     void* replacement) {
  HMODULE target_module = GetModuleHandleW(module);
  // Slots are matched by resolved address, not by name, so the module must already be loaded;
  // otherwise nothing is patched.
  void* target =
      target_module ? reinterpret_cast<void*>(GetProcAddress(target_module, function)) : nullptr;
  if (!target) return;

  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    auto* thunk = reinterpret_cast<void**>(base + descriptor->FirstThunk);
    for (; *thunk; ++thunk) {
      if (*thunk != target) continue;
      DWORD old_protection = 0;
      // The table's page may be read-only, so it is made writable just for the store.
      VirtualProtect(thunk, sizeof(void*), PAGE_READWRITE, &old_protection);
      original_ = *thunk;
      *thunk = replacement;
      VirtualProtect(thunk, sizeof(void*), old_protection, &old_protection);
      slot_ = thunk;
      return;
    }
  }
}

ScopedImportPatch::~ScopedImportPatch() {
  if (!slot_) return;
  DWORD old_protection = 0;
  VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old_protection);
  *slot_ = original_;
  VirtualProtect(slot_, sizeof(void*), old_protection, &old_protection);
}

}  // namespace test_support
