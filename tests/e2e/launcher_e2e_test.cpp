// The launcher as a user starts it: the real executable from the bundle,
// driven by the stand-in engine's scripted UI.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/package_sealer.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

using Json = nlohmann::json;
using test_support::Bytes;
using win32::ToHex;

constexpr DWORD kLauncherTimeoutMs = 60000;

// The tests' own paths and names, all valid UTF-16.
std::string WideToUtf8(const std::wstring& text) { return win32::WideToUtf8(text).value(); }

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

// The build's bundle, or the one VANTORLEX_E2E_BUNDLE names (the unpacked
// distribution archive).
std::wstring BundleFolder() {
  const wchar_t* other = _wgetenv(L"VANTORLEX_E2E_BUNDLE");
  return other != nullptr && *other != L'\0' ? std::wstring(other) : FullPath(ExecutableFolder() + L"\\..\\bundle");
}

std::wstring LauncherPath() { return BundleFolder() + L"\\vantorlex_launcher.exe"; }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

struct LaunchResult {
  DWORD exit_code = static_cast<DWORD>(-1);
  std::string error_output;
};

// Starts the launcher as a user would and waits for it to end.
LaunchResult RunLauncher(const std::wstring& executable, const std::vector<std::wstring>& arguments,
                         const std::wstring& working_folder, const std::wstring& scratch) {
  std::wstring command_line = QuoteArgument(executable);
  for (const std::wstring& argument : arguments) command_line += L" " + QuoteArgument(argument);

  const std::wstring error_path = scratch + L"\\stderr.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  win32::FileHandle error_file = win32::FileHandle(
      CreateFileW(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = error_file.get();
  startup.hStdError = error_file.get();
  PROCESS_INFORMATION process{};
  LaunchResult result;
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      working_folder.c_str(), &startup, &process)) {
    result.error_output = "CreateProcessW failed";
    return result;
  }
  const win32::ProcessHandles owned(process);
  if (WaitForSingleObject(process.hProcess, kLauncherTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &result.exit_code);
  error_file.reset();
  result.error_output = ReadFileBytes(error_path);
  return result;
}

// Restores a string value of HKLM's 64-bit registry view when it goes.
class ScopedMachineString {
 public:
  ScopedMachineString(const wchar_t* key, const wchar_t* name, const std::wstring& value)
      : key_(key), name_(name) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0,
                    KEY_READ | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key_handle_.put(),
                    nullptr);
    wchar_t previous[256] = {};
    DWORD size = sizeof(previous);
    if (RegQueryValueExW(key_handle_.get(), name, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS) {
      previous_ = std::wstring(previous);
    }
    Set(value);
  }
  ~ScopedMachineString() {
    if (previous_) {
      Set(*previous_);
    } else {
      RegDeleteValueW(key_handle_.get(), name_);
    }
  }

 private:
  void Set(const std::wstring& value) {
    RegSetValueExW(key_handle_.get(), name_, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  const wchar_t* key_;
  const wchar_t* name_;
  win32::RegistryKey key_handle_;
  std::optional<std::wstring> previous_;
};

DWORD VolumeSerialOfC() {
  DWORD serial = 0;
  GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
  return serial;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    scratch_ = std::wstring(temp) + L"vantorlex_e2e_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(scratch_.c_str(), nullptr);
    ASSERT_TRUE(FileExists(LauncherPath())) << "no launcher in the bundle";
  }
  void TearDown() override { RemoveTree(scratch_); }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring Scratch(const std::wstring& name) const { return scratch_ + L"\\" + name; }

  // Runs the script through the launcher; the reply lines, one per script line.
  std::vector<Json> RunScript(const std::vector<Json>& script,
                              const std::vector<std::wstring>& extra_arguments = {},
                              const std::wstring& executable = LauncherPath(),
                              std::optional<std::wstring> working_folder = std::nullopt) {
    std::string text;
    for (const Json& line : script) text += line.dump() + "\n";
    const std::wstring script_path = Scratch(L"script.jsonl");
    const std::wstring replies_path = Scratch(L"replies.jsonl");
    WriteFileBytes(script_path, text);

    std::vector<std::wstring> arguments = {L"--script", script_path, L"--replies", replies_path};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    last_launch_ = RunLauncher(executable, arguments, working_folder.value_or(BundleFolder()),
                               scratch_);
    EXPECT_EQ(last_launch_.exit_code, 0u) << last_launch_.error_output;

    std::vector<Json> replies;
    std::istringstream lines(ReadFileBytes(replies_path));
    for (std::string line; std::getline(lines, line);) replies.push_back(Json::parse(line));
    return replies;
  }

  std::wstring scratch_;
  LaunchResult last_launch_;
};

Json Call(const std::string& method) { return Json{{"method", method}}; }
Json Call(const std::string& method, Json args) {
  return Json{{"method", method}, {"args", std::move(args)}};
}

// The reply without its raw bytes, for comparison with an expectation.
Json Decoded(Json reply) {
  reply.erase("raw");
  return reply;
}

Json Success(Json value) { return Json{{"reply", "success"}, {"value", std::move(value)}}; }
Json Failure(const std::string& code, const std::string& message) {
  return Json{{"reply", "error"}, {"code", code}, {"message", message}};
}

TEST_F(LauncherTest, ServesEveryMethodThroughTheWholeChain) {
  // A known machine: the identifier below was computed with Python's hashlib
  // for this GUID and the serial 10 that the test prefix gives C:.
  ASSERT_EQ(VolumeSerialOfC(), 10u) << "the test prefix fixes the serial of C: at 10";
  ScopedMachineString guid(L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                           L"4c4c4544-0042-3510-8052-b4c04f4e4d32");

  const Bytes key = test_support::RandomBytes(32);
  const Bytes plain = test_support::RandomBytes(300000);
  auto frames = test_support::SealPieces(key, plain, {100000, 150000, 50000});
  WriteFileBytes(Scratch(L"good.vxpkg"), test_support::PackageBytes(frames));
  frames[2].ciphertext[17] ^= 0x01;
  WriteFileBytes(Scratch(L"tampered.vxpkg"), test_support::PackageBytes(frames));

  auto decrypt = [&](const std::wstring& source, const std::wstring& destination) {
    return Call("decryptPackage", {{"source", WideToUtf8(Scratch(source))},
                                   {"destination", WideToUtf8(Scratch(destination))},
                                   {"key", {{"$bytes", ToHex(key)}}}});
  };
  const std::string token = "tok-\xc3\xa9";

  struct Step {
    Json call;
    Json expected;
  };
  const std::vector<Step> steps = {
      {Call("deleteToken"), Success(true)},
      {Call("readToken"), Success(nullptr)},
      {Call("writeToken", token), Success(true)},
      {Call("readToken"), Success(token)},
      {Call("writeToken", 1), Failure("invalid", "Missing token")},
      {Call("getHardwareId"),
       Success("c13347707540f8971d45c82a58d2f71ec52c3497bb3fd58b9a4f3cf4952a3f41")},
      {decrypt(L"good.vxpkg", L"good.out"), Success(true)},
      {decrypt(L"tampered.vxpkg", L"tampered.out"),
       Failure("decrypt_failed", "Package authentication failed")},
      {Call("decryptPackage", Json::array({"good.vxpkg"})), Failure("invalid", "Missing arguments")},
      {Call("WriteToken", token), Json{{"reply", "notImplemented"}}},
      {Call("deleteToken"), Success(true)},
      {Call("readToken"), Success(nullptr)},
  };
  std::vector<Json> script;
  for (const Step& step : steps) script.push_back(step.call);

  const std::vector<Json> replies = RunScript(script);
  ASSERT_EQ(replies.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(Decoded(replies[i]), steps[i].expected) << "step " << i << ": " << steps[i].call;
  }

  const std::string decrypted = ReadFileBytes(Scratch(L"good.out"));
  EXPECT_TRUE(decrypted == std::string(plain.begin(), plain.end())) << "plain file differs";
  EXPECT_FALSE(FileExists(Scratch(L"tampered.out"))) << "a failed package leaves no file";
}

TEST_F(LauncherTest, AnswersHandEncodedCallsWithExactBytes) {
  // Calls and replies encoded by hand in the standard method encoding.
  const std::vector<Json> replies = RunScript({
      Json{{"raw", "070b64656c657465546f6b656e00"}},            // deleteToken(null)
      Json{{"raw", "070a7772697465546f6b656e0307000000"}},      // writeToken(7)
      Json{{"raw", "0703666f6f00"}},                            // foo(null)
  });
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["raw"], "0001");
  EXPECT_EQ(replies[1]["raw"], "010707696e76616c6964070d4d697373696e6720746f6b656e00");
  EXPECT_EQ(replies[2]["raw"], "");
  EXPECT_EQ(replies[2]["reply"], "notImplemented");
}

TEST_F(LauncherTest, OpensTheWindowAtItsPlaceAndSize) {
  const std::vector<Json> replies = RunScript({Json{{"inspect", "window"}}});
  ASSERT_EQ(replies.size(), 1u);
  const Json& window = replies[0]["window"];
  EXPECT_EQ(window["title"], "vantorlex_launcher");
  EXPECT_EQ(window["class"], "FLUTTER_RUNNER_WIN32_WINDOW");
  EXPECT_EQ(window["x"], 10);
  EXPECT_EQ(window["y"], 10);
  EXPECT_EQ(window["width"], 1280);
  EXPECT_EQ(window["height"], 720);
  EXPECT_EQ(window["visible"], true);
  EXPECT_EQ(window["dpi"], 96);
}

TEST_F(LauncherTest, HandsTheArgumentsToTheUiAsUtf8) {
  const std::wstring unpaired_surrogate = std::wstring(L"x") + wchar_t(0xD800) + L"y";
  const std::vector<Json> replies = RunScript(
      {Json{{"inspect", "args"}}},
      {L"alpha", L"", L"\u00e9\u4e2d\U0001F600", unpaired_surrogate, L"omega"});
  ASSERT_EQ(replies.size(), 1u);
  const Json& args = replies[0]["args"];
  ASSERT_EQ(args.size(), 9u) << args;
  EXPECT_EQ(args[0], "--script") << "the program name is never an argument";
  const Json tail(std::vector<Json>(args.begin() + 4, args.end()));
  EXPECT_EQ(tail, Json::array({"alpha", "", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "", "omega"}));
}

TEST_F(LauncherTest, FindsItsBundleFromAnotherWorkingFolder) {
  const std::vector<Json> replies =
      RunScript({Json{{"method", "deleteToken"}}}, {}, LauncherPath(), scratch_);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Decoded(replies[0]), Success(true));
}

TEST_F(LauncherTest, ExitsWithOneWhenTheBundleIsMissing) {
  // The executable and the engine without data\.
  const std::wstring lonely = Scratch(L"lonely");
  CreateDirectoryW(lonely.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(LauncherPath().c_str(), (lonely + L"\\vantorlex_launcher.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((BundleFolder() + L"\\flutter_windows.dll").c_str(),
                        (lonely + L"\\flutter_windows.dll").c_str(), FALSE));

  const LaunchResult result =
      RunLauncher(lonely + L"\\vantorlex_launcher.exe", {}, lonely, scratch_);
  EXPECT_EQ(result.exit_code, 1u);
  EXPECT_NE(result.error_output.find("Failed to create view controller."), std::string::npos)
      << result.error_output;
}

// The file as Windows sees it: a 64-bit GUI program that imports system
// libraries and the engine library only, with its icon, manifest and version.
TEST(LauncherImageTest, IsA64BitGuiProgramWithItsResources) {
  win32::ModuleHandle image(LoadLibraryExW(LauncherPath().c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(image);
  const std::string file = ReadFileBytes(LauncherPath());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  // Import names, from the file's sections.
  const auto* sections = IMAGE_FIRST_SECTION(nt);
  auto at = [&](DWORD rva) -> const char* {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize) {
        return file.data() + section.PointerToRawData + (rva - section.VirtualAddress);
      }
    }
    return nullptr;
  };
  const DWORD imports_rva =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  std::vector<std::string> imports;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(imports_rva));
       entry && entry->Name; ++entry) {
    std::string name = at(entry->Name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    imports.push_back(name);
  }
  const std::vector<std::string> allowed = {"flutter_windows.dll", "advapi32.dll", "bcrypt.dll",
                                            "dwmapi.dll", "kernel32.dll", "msvcrt.dll",
                                            "ole32.dll", "shell32.dll", "user32.dll"};
  EXPECT_NE(std::find(imports.begin(), imports.end(), "flutter_windows.dll"), imports.end());
  for (const std::string& name : imports) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
  }

  EXPECT_NE(FindResourceW(image.get(), MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
  HRSRC manifest = FindResourceW(image.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string manifest_text(static_cast<const char*>(LockResource(LoadResource(image.get(), manifest))),
                                  SizeofResource(image.get(), manifest));
  for (const char* part : {"level=\"asInvoker\"", "PerMonitorV2",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest_text.find(part), std::string::npos) << part;
  }

  DWORD ignored = 0;
  std::vector<char> version(GetFileVersionInfoSizeW(LauncherPath().c_str(), &ignored));
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(GetFileVersionInfoW(LauncherPath().c_str(), 0, static_cast<DWORD>(version.size()),
                                  version.data()));
  auto text = [&](const wchar_t* field) -> std::wstring {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + field;
    if (!VerQueryValueW(version.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"(none)";
    return value;
  };
  for (const wchar_t* field : {L"ProductName", L"FileDescription", L"InternalName"}) {
    EXPECT_EQ(text(field), L"vantorlex_launcher") << WideToUtf8(field);
  }
  // The version's two forms, numbers and text, agree.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
  const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                               std::to_wstring(HIWORD(fixed->dwProductVersionLS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(text(L"ProductVersion"), numbers);
  EXPECT_EQ(text(L"FileVersion"), numbers);
}

}  // namespace
