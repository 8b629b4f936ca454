// The launcher as a user starts it: the real executable from the bundle,
// driven by the stand-in engine's scripted UI.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "security/package/package_sealer.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "tests/support/registry_value.h"
#include "tests/support/volume_serial.h"
#include "text/hex.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

using Json = nlohmann::json;
using test_support::Bytes;
using text::ToHex;

namespace fs = std::filesystem;

// The tests' own paths and names, all valid UTF-16.
std::string Utf8Of(const std::wstring& text) { return win32::ToUtf8(text).value(); }

// The build's bundle, or the one VANTORLEX_E2E_BUNDLE names (the unpacked
// distribution archive).
fs::path BundleFolder() {
  const wchar_t* other = _wgetenv(L"VANTORLEX_E2E_BUNDLE");
  return other != nullptr && *other != L'\0'
             ? fs::path(other)
             : test_support::ExecutablePath().parent_path().parent_path() / L"bundle";
}

fs::path LauncherPath() { return BundleFolder() / L"vantorlex_launcher.exe"; }

// Made by the build beside this executable: the planted stand-in library and
// the program that loads libraries by name.
fs::path PlantedLibraryPath() {
  return test_support::ExecutablePath().parent_path() / L"planted_dll.dll";
}
fs::path LoadByNamePath() {
  return test_support::ExecutablePath().parent_path() / L"load_by_name.exe";
}

// The system libraries that the launcher delay-loads, as the build found them
// in its import table.
std::vector<std::wstring> DelayLoadedLibraries() {
  const fs::path list = test_support::ExecutablePath().parent_path().parent_path() /
                        L"system_dlls" / L"delay_loaded.txt";
  std::vector<std::wstring> names;
  std::istringstream lines(test_support::ReadFileText(list));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) names.push_back(win32::ToUtf16(line).value());
  }
  return names;
}

// A known machine: the hardware id below was computed with Python's hashlib
// for this GUID and the serial 10 that the test prefix gives C:.
constexpr wchar_t kKnownMachineGuid[] = L"4c4c4544-0042-3510-8052-b4c04f4e4d32";
constexpr char kKnownHardwareId[] =
    "c13347707540f8971d45c82a58d2f71ec52c3497bb3fd58b9a4f3cf4952a3f41";

// How a script reaches the launcher, beyond its own arguments.
struct Launch {
  std::vector<std::wstring> extra_arguments{};
  fs::path working_folder = BundleFolder();
  fs::path launcher = LauncherPath();
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(LauncherPath())) << "no launcher in the bundle"; }

  fs::path Scratch(const std::wstring& name) const { return scratch_ / name; }

  // For the rest of the test, the machine whose hardware id is known.
  void UseKnownMachine() {
    ASSERT_EQ(test_support::VolumeSerialOfC(), test_support::kFixedVolumeSerial)
        << "the test prefix fixes it";
    machine_guid_.emplace(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid");
    ASSERT_TRUE(machine_guid_->Set(test_support::StringValue(kKnownMachineGuid)));
  }

  // A package of `plain` in one frame, sealed with `key`, at
  // Scratch(L"package.vxpkg"); its bytes.
  Bytes WriteOneFramePackage(const Bytes& key, const Bytes& plain) const {
    const Bytes package =
        package::PackageBytes(package::SealPieces(key, plain, {plain.size()}).value());
    test_support::WriteFileBytes(Scratch(L"package.vxpkg"), package);
    return package;
  }

  // Runs the script through the launcher; the reply lines, one per script line.
  std::vector<Json> RunScript(const std::vector<Json>& script, const Launch& launch = {}) {
    std::string text;
    for (const Json& line : script) text += line.dump() + "\n";
    const fs::path script_path = Scratch(L"script.jsonl");
    const fs::path replies_path = Scratch(L"replies.jsonl");
    test_support::WriteFileText(script_path, text);

    std::vector<std::wstring> arguments = {L"--script", script_path, L"--replies", replies_path};
    arguments.insert(arguments.end(), launch.extra_arguments.begin(), launch.extra_arguments.end());
    const test_support::ChildResult result = test_support::RunChild(
        launch.launcher, {.arguments = arguments, .working_folder = launch.working_folder});
    EXPECT_EQ(result.exit_code, 0u) << result.output;

    std::vector<Json> replies;
    std::istringstream lines(test_support::ReadFileText(replies_path));
    for (std::string line; std::getline(lines, line);) replies.push_back(Json::parse(line));
    return replies;
  }

  const test_support::ScopedFolder scratch_ = test_support::TemporaryFolder(L"e2e");
  std::optional<test_support::ScopedRegistryValue> machine_guid_;
};

Json Call(const std::string& method) { return Json{{"method", method}}; }
Json Call(const std::string& method, Json args) {
  return Json{{"method", method}, {"args", std::move(args)}};
}
Json DecryptCall(const fs::path& source, const fs::path& destination, const Bytes& key) {
  return Call("decryptPackage", {{"source", Utf8Of(source.wstring())},
                                 {"destination", Utf8Of(destination.wstring())},
                                 {"key", {{"$bytes", ToHex(key)}}}});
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
  ASSERT_NO_FATAL_FAILURE(UseKnownMachine());

  const Bytes key = test_support::RandomBytes(32);
  const Bytes plain = test_support::RandomBytes(300000);
  auto frames = package::SealPieces(key, plain, {100000, 150000, 50000}).value();
  test_support::WriteFileBytes(Scratch(L"good.vxpkg"), package::PackageBytes(frames));
  frames[2].ciphertext[17] ^= 0x01;
  test_support::WriteFileBytes(Scratch(L"tampered.vxpkg"), package::PackageBytes(frames));

  const Bytes older = {'o', 'l', 'd'};
  test_support::WriteFileBytes(Scratch(L"tampered.out"), older);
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
      {Call("getHardwareId"), Success(kKnownHardwareId)},
      {DecryptCall(Scratch(L"good.vxpkg"), Scratch(L"good.out"), key), Success(true)},
      {DecryptCall(Scratch(L"tampered.vxpkg"), Scratch(L"tampered.out"), key),
       Failure("decrypt_failed", "Package authentication failed")},
      {DecryptCall(Scratch(L"good.vxpkg"), L"CON", key),
       Failure("decrypt_failed", "Destination cannot hold a file")},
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

  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"good.out")) == plain) << "plain file differs";
  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"tampered.out")) == older)
      << "a failed package leaves the destination as it was";
}

// Under Wine a hard link beside drive C: reports another volume serial than
// the file's name on C:; Wine run by root opens a read-only file for writing.
// Neither may be written over, and the script may not be its replies.
TEST_F(LauncherTest, WritesOverNeitherThePackageNorTheScriptNorAReadOnlyFile) {
  const std::optional<fs::path> beside_c = test_support::BesideDriveC(L"e2e");
  if (!beside_c) GTEST_SKIP() << "no Wine drive Z: to reach files through";
  const test_support::ScopedFolder outside(*beside_c);
  const Bytes key = test_support::RandomBytes(32);
  const Bytes package = WriteOneFramePackage(key, test_support::RandomBytes(5000));
  ASSERT_TRUE(CreateHardLinkW((outside / L"link.vxpkg").c_str(),
                              Scratch(L"package.vxpkg").c_str(), nullptr));
  const Bytes older = {'o', 'l', 'd'};
  test_support::WriteFileBytes(Scratch(L"read-only.out"), older);
  ASSERT_TRUE(SetFileAttributesW(Scratch(L"read-only.out").c_str(), FILE_ATTRIBUTE_READONLY));

  const std::vector<Json> replies =
      RunScript({DecryptCall(Scratch(L"package.vxpkg"), outside / L"link.vxpkg", key),
                 DecryptCall(Scratch(L"package.vxpkg"), Scratch(L"read-only.out"), key)});
  SetFileAttributesW(Scratch(L"read-only.out").c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Decoded(replies[0]), Failure("decrypt_failed", "Destination is the source package"));
  EXPECT_EQ(Decoded(replies[1]), Failure("decrypt_failed", "Package write failed"));
  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"package.vxpkg")) == package);
  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"read-only.out")) == older);

  // The script on C:, its replies through the link beside it.
  const std::string script = Json{{"inspect", "args"}}.dump() + "\n";
  test_support::WriteFileText(Scratch(L"script.jsonl"), script);
  ASSERT_TRUE(CreateHardLinkW((outside / L"script.jsonl").c_str(),
                              Scratch(L"script.jsonl").c_str(), nullptr));
  const test_support::ChildResult result = test_support::RunChild(
      LauncherPath(), {.arguments = {L"--script", Scratch(L"script.jsonl"), L"--replies",
                                     outside / L"script.jsonl"}});
  EXPECT_NE(result.output.find("is the script itself"), std::string::npos) << result.output;
  EXPECT_EQ(test_support::ReadFileText(Scratch(L"script.jsonl")), script);
}

// A destination that another program holds (here this test, as an editor
// would) is waited for briefly, then named; it keeps its bytes, and nothing
// is left beside it.
TEST_F(LauncherTest, NamesADestinationThatAnotherProgramHolds) {
  const Bytes key = test_support::RandomBytes(32);
  WriteOneFramePackage(key, test_support::RandomBytes(5000));
  const Bytes older = {'o', 'l', 'd'};
  test_support::WriteFileBytes(Scratch(L"held.out"), older);
  std::vector<Json> replies;
  {
    const win32::FileHandle holder(CreateFileW(Scratch(L"held.out").c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    replies = RunScript({DecryptCall(Scratch(L"package.vxpkg"), Scratch(L"held.out"), key)});
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Decoded(replies[0]), Failure("decrypt_failed", "Destination is in use"));
  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"held.out")) == older);
  EXPECT_EQ(test_support::NamesIn(scratch_.path()),
            (std::vector<std::wstring>{L"held.out", L"package.vxpkg", L"replies.jsonl",
                                       L"script.jsonl"}));
}

TEST_F(LauncherTest, AnswersHandEncodedCallsWithExactBytes) {
  // Calls and replies encoded by hand in the standard method encoding.
  const std::vector<Json> replies = RunScript({
      Json{{"raw", "070b64656c657465546f6b656e00"}},        // deleteToken(null)
      Json{{"raw", "070a7772697465546f6b656e0307000000"}},  // writeToken(7)
      Json{{"raw", "0703666f6f00"}},                        // foo(null)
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
      {Json{{"inspect", "args"}}}, {.extra_arguments = {L"alpha", L"", L"\u00e9\u4e2d\U0001F600",
                                                        unpaired_surrogate, L"omega"}});
  ASSERT_EQ(replies.size(), 1u);
  const Json& args = replies[0]["args"];
  ASSERT_EQ(args.size(), 9u) << args;
  EXPECT_EQ(args[0], "--script") << "the program name is never an argument";
  const Json tail(std::vector<Json>(args.begin() + 4, args.end()));
  EXPECT_EQ(tail, Json::array({"alpha", "", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "", "omega"}));
}

TEST_F(LauncherTest, FindsItsBundleFromAnotherWorkingFolder) {
  const std::vector<Json> replies =
      RunScript({Json{{"method", "deleteToken"}}}, {.working_folder = scratch_.path()});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Decoded(replies[0]), Success(true));
}

TEST_F(LauncherTest, ExitsWithOneWhenTheBundleIsMissing) {
  // The executable and the engine without data\.
  const fs::path lonely = Scratch(L"lonely");
  fs::create_directory(lonely);
  fs::copy_file(LauncherPath(), lonely / L"vantorlex_launcher.exe");
  fs::copy_file(BundleFolder() / L"flutter_windows.dll", lonely / L"flutter_windows.dll");

  const test_support::ChildResult result =
      test_support::RunChild(lonely / L"vantorlex_launcher.exe", {.working_folder = lonely});
  EXPECT_EQ(result.exit_code, 1u);
  EXPECT_NE(result.output.find("Failed to create view controller."), std::string::npos)
      << result.output;
}

// A library of a system name beside the launcher (a repackaged archive, a
// folder that others can write to) must not load into the process that holds
// the keys. Wine is told to prefer such files to its own, as Windows does for
// every name that is no KnownDLL.
TEST_F(LauncherTest, LoadsNoSystemLibraryPlantedBesideIt) {
  const std::vector<std::wstring> names = DelayLoadedLibraries();
  // Known answers: CNG, and the window frame's theme.
  for (const wchar_t* known : {L"bcrypt.dll", L"dwmapi.dll"}) {
    ASSERT_NE(std::find(names.begin(), names.end(), known), names.end())
        << Utf8Of(known) << " is not among the delay-loaded libraries";
  }
  auto plant = [&](const fs::path& folder) {
    for (const std::wstring& name : names) fs::copy_file(PlantedLibraryPath(), folder / name);
  };
  auto markers = [](const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == L".loaded") found.push_back(Utf8Of(entry.path().stem()));
    }
    return found;
  };
  // Wine reads WINEDLLOVERRIDES from the environment it starts with, so a
  // child's own environment cannot change it; its registry form can, for the
  // two programs alone and for the test's length.
  std::list<test_support::ScopedRegistryValue> preferred;
  for (const wchar_t* program : {L"vantorlex_launcher.exe", L"load_by_name.exe"}) {
    const std::wstring key =
        std::wstring(L"Software\\Wine\\AppDefaults\\") + program + L"\\DllOverrides";
    for (const std::wstring& name : names) {
      const std::wstring library = fs::path(name).stem().wstring();
      ASSERT_TRUE(preferred.emplace_back(HKEY_CURRENT_USER, key.c_str(), library.c_str())
                      .Set(test_support::StringValue(L"native,builtin")));
    }
  }

  // The set-up holds: a program that loads these names the usual way takes
  // every planted copy.
  const fs::path control = Scratch(L"control");
  fs::create_directory(control);
  plant(control);
  fs::copy_file(LoadByNamePath(), control / L"load_by_name.exe");
  const test_support::ChildResult loaded =
      test_support::RunChild(control / L"load_by_name.exe", {.arguments = names});
  ASSERT_EQ(loaded.exit_code, 0u) << loaded.output;
  ASSERT_EQ(markers(control).size(), names.size())
      << "the planted copies were not all loaded: " << ::testing::PrintToString(markers(control));

  const fs::path bundle = Scratch(L"bundle");
  fs::copy(BundleFolder(), bundle, fs::copy_options::recursive);
  plant(bundle);
  ASSERT_NO_FATAL_FAILURE(UseKnownMachine());
  const Bytes key = test_support::RandomBytes(32);
  const Bytes plain = test_support::RandomBytes(5000);
  WriteOneFramePackage(key, plain);
  const std::vector<Json> replies = RunScript(
      {Call("getHardwareId"), DecryptCall(Scratch(L"package.vxpkg"), Scratch(L"plain.out"), key)},
      {.working_folder = bundle, .launcher = bundle / L"vantorlex_launcher.exe"});

  EXPECT_EQ(markers(bundle), std::vector<std::string>{}) << "planted libraries were loaded";
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Decoded(replies[0]), Success(kKnownHardwareId));
  EXPECT_EQ(Decoded(replies[1]), Success(true));
  EXPECT_TRUE(test_support::ReadFileBytes(Scratch(L"plain.out")) == plain) << "plain file differs";
}

// The file as Windows sees it: a 64-bit GUI program that imports system
// libraries and the engine library only, with its icon, manifest and version.
TEST(LauncherImageTest, IsA64BitGuiProgramWithItsResources) {
  win32::ModuleHandle image(LoadLibraryExW(
      LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(image);
  const std::string file = test_support::ReadFileText(LauncherPath());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  // Import names, from the file's sections.
  const auto* sections = IMAGE_FIRST_SECTION(nt);
  auto at = [&](DWORD rva) -> const char* {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress &&
          rva < section.VirtualAddress + section.Misc.VirtualSize) {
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
  // At start-up only KnownDLLs, which Windows never looks for beside the
  // program (ntdll.dll is in every process before anything loads), and the
  // engine; bcrypt.dll and dwmapi.dll are delay-loaded.
  const std::vector<std::string> allowed = {"flutter_windows.dll", "advapi32.dll", "kernel32.dll",
                                            "msvcrt.dll",          "ntdll.dll",    "ole32.dll",
                                            "shell32.dll",         "user32.dll"};
  EXPECT_NE(std::find(imports.begin(), imports.end(), "flutter_windows.dll"), imports.end());
  for (const std::string& name : imports) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
  }

  EXPECT_NE(FindResourceW(image.get(), MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
  HRSRC manifest = FindResourceW(image.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string manifest_text(
      static_cast<const char*>(LockResource(LoadResource(image.get(), manifest))),
      SizeofResource(image.get(), manifest));
  for (const char* part :
       {"level=\"asInvoker\"", "PerMonitorV2", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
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
    if (!VerQueryValueW(version.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
      return L"(none)";
    return value;
  };
  for (const wchar_t* field : {L"ProductName", L"FileDescription", L"InternalName"}) {
    EXPECT_EQ(text(field), L"vantorlex_launcher") << Utf8Of(field);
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

// Below 6.0 Windows takes a program for one written for XP and applies that
// era's compatibility behaviours to it.
TEST(LauncherImageTest, ProgramsDeclareWindows6AsSubsystemAndOsVersion) {
  for (const wchar_t* name : {L"vantorlex_launcher.exe", L"flutter_windows.dll"}) {
    SCOPED_TRACE(Utf8Of(name));
    const std::string file = test_support::ReadFileText(BundleFolder() / name);
    ASSERT_GE(file.size(), sizeof(IMAGE_DOS_HEADER));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    // A signed field: a negative offset would wrap past the size check.
    ASSERT_GE(dos->e_lfanew, 0);
    const auto headers_offset = static_cast<std::size_t>(dos->e_lfanew);
    ASSERT_GE(file.size(), headers_offset + sizeof(IMAGE_NT_HEADERS64));
    const IMAGE_OPTIONAL_HEADER64& header =
        reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + headers_offset)->OptionalHeader;
    EXPECT_EQ(header.MajorSubsystemVersion, 6);
    EXPECT_EQ(header.MinorSubsystemVersion, 0);
    EXPECT_EQ(header.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(header.MinorOperatingSystemVersion, 0);
  }
}

}  // namespace
