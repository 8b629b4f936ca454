// A stand-in for a system library, which the end-to-end tests plant beside
// the launcher under the names of the libraries it delay-loads. Whichever
// process loads it gets NAME.loaded beside it; every function it exports (its
// module definition is made at build time from the launcher's delay imports)
// is this one stub, which fails.

#include <windows.h>

#include <string>

#include "win32/unique_handle.h"

extern "C" LONG PlantedFunction() {
  // STATUS_NOT_SUPPORTED, a failure as an NTSTATUS and as an HRESULT.
  return static_cast<LONG>(0xC00000BBu);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return FALSE;
  const std::wstring marker = std::wstring(path, length) + L".loaded";
  // A load that leaves no trace must not pass unseen: refuse it instead.
  win32::FileHandle file(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  return file ? TRUE : FALSE;
}
