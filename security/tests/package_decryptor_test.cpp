/*
 * Calls DecryptPackageFile on real files in a temporary folder and checks both the error message
 * and what is left at the destination. SetUp writes a valid package of four sealed frames under a
 * random key; tests then replace or damage the package, the key, a path or the access to a file.
 * The Decrypt helpers turn a PackageError into its text and success into an empty string. What a
 * failure leaves depends on how far the call came: the destination is untouched, emptied or
 * deleted.
 */
#include "security/package_decryptor.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allocation_seam.h"
#include "tests/support/package_sealer.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::FrameSealer;
using test_support::PackageBytes;
using test_support::RandomBytes;
using test_support::SealedFrame;

constexpr std::size_t kMiB = 1048576;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A fatal failure ends only this helper; the test that called it goes on, marked as failed.
  ASSERT_TRUE(file.good()) << path;
}

Bytes ReadBytes(const fs::path& path) {
  // A file that cannot be opened reads as empty, so tests that must tell missing from empty ask
  // fs::exists or fs::file_size.
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The error message, or "" when the call completes.
std::string Decrypt(const std::string& source, const std::string& destination, const Bytes& key) {
  // Only PackageError becomes text. Another exception passes through, so an escaped std::bad_alloc
  // is not taken for the expected "Out of memory".
  try {
    security::DecryptPackageFile(source, destination, key);
    return "";
  } catch (const security::PackageError& error) {
    return error.what();
  }
}

std::string Decrypt(const fs::path& source, const fs::path& destination, const Bytes& key) {
  return Decrypt(Utf8(source), Utf8(destination), key);
}

// The call's answer, or nothing when it has not returned in time: a call that
// blocks fails the test instead of hanging it, and goes on in the background.
std::optional<std::string> DecryptWithin(std::chrono::seconds limit, const std::string& source,
                                         const std::string& destination, const Bytes& key) {
  // The promise is shared and the lambda copies the strings and the key, since after a timeout the
  // thread outlives this function and its arguments.
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = answer->get_future();
  std::thread([=] { answer->set_value(Decrypt(source, destination, key)); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

win32::FileHandle OpenShared(const fs::path& path, DWORD access, DWORD share) {
  // The share mode is what other openers are still allowed while the handle lives; with it the
  // tests make reading, writing or deleting fail.
  return win32::OwnFileHandle(
      CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class PackageDecryptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantorlex_decryptor_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    source_ = dir_ / "package.vxp";
    destination_ = dir_ / "plain.bin";
    content_ = RandomBytes(3000);
    // The lengths add up to the 3000 bytes of content. A fault in frame 2 is met only after 700 +
    // 256 bytes have been opened without one.
    frames_ = test_support::SealPieces(key_, content_, {700, 256, 1000, 1044});
    WriteBytes(source_, PackageBytes(frames_));
  }

  void TearDown() override {
    // Windows does not remove a folder that is a process's current directory, and one test makes
    // dir_ just that.
    SetCurrentDirectoryW(fs::temp_directory_path().c_str());
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  fs::path source_;
  fs::path destination_;
  const Bytes key_ = RandomBytes(32);
  Bytes content_;
  std::vector<SealedFrame> frames_;
};

TEST_F(PackageDecryptorTest, WritesTheConcatenatedPiecesOverAnOlderFile) {
  // Includes pieces at both ends of the allowed length, 1048576 and 1. The older file has 2097152
  // bytes against 1118833 of content, so a destination that was not truncated would keep a tail.
  const Bytes content = RandomBytes(kMiB + 1 + 256 + 70000);
  WriteBytes(source_, PackageBytes(test_support::SealPieces(key_, content, {kMiB, 1, 256, 70000})));
  WriteBytes(destination_, RandomBytes(2 * kMiB));
  // Others may keep reading and writing the package meanwhile.
  const auto holder = OpenShared(source_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder);

  EXPECT_EQ(Decrypt(source_, destination_, key_), "");
  EXPECT_EQ(ReadBytes(destination_), content);
}

// Made with python3's `cryptography` (AESGCM): key 00 01 .. 1f, two frames.
TEST_F(PackageDecryptorTest, OpensAPackageSealedByAnotherTool) {
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const Bytes package = FromHex(
      "565845584530310a0000000c000102030405060708090a0b1fb20eeea5b12386e9f2fe52b8f628930c6cb96cabc5a375fe36f2f9"
      "00000015f0e1d2c3b4a5968778695a4b237d97a11f927c37b7cac792d2f80988c3f5dd95cbfea3d8e8ee963ade3c4f8eb7947306"
      "24");
  WriteBytes(source_, package);

  EXPECT_EQ(Decrypt(source_, destination_, key), "");
  EXPECT_EQ(ReadBytes(destination_), Text("Known answer, from another tool.\n"));

  // The sealer the other tests rely on seals the same way.
  const Bytes first_frame(package.begin() + 8, package.begin() + 8 + 32 + 12);
  // first_frame skips the 8 signature bytes and takes 44: 4 of length, 12 of nonce, 16 of tag and
  // 12 of ciphertext. The fixed nonce makes the sealer's output repeatable, so it can be compared
  // byte for byte.
  EXPECT_EQ(test_support::FrameBytes(FrameSealer(key).Seal(Text("Known answer"), FromHex("000102030405060708090a0b"))),
            first_frame);
}

TEST_F(PackageDecryptorTest, SignatureAloneGivesAnEmptyFileUnderAnyKey) {
  WriteBytes(source_, Text("VXEXE01\n"));
  WriteBytes(destination_, Text("older content"));

  EXPECT_EQ(Decrypt(source_, destination_, Bytes(32, 0xA5)), "");
  EXPECT_TRUE(fs::exists(destination_));
  EXPECT_EQ(fs::file_size(destination_), 0u);
}

TEST_F(PackageDecryptorTest, KeyOfAnotherLengthTouchesNoFile) {
  // No key at all, and the lengths on either side of the valid 32. The last call of this test adds
  // paths that are invalid UTF-8, which would give "Invalid path" if they were looked at first.
  for (std::size_t length : {0, 31, 33}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Decrypt(source_, destination_, Bytes(length, 7)), "Invalid AES key");
    EXPECT_FALSE(fs::exists(destination_));
  }
  // The key is checked before the paths.
  EXPECT_EQ(Decrypt(std::string("\xC3"), std::string("\xC3"), Bytes(31, 7)), "Invalid AES key");
}

TEST_F(PackageDecryptorTest, NotAPackageLeavesTheDestinationEmpty) {
  const struct {
    const char* name;
    Bytes source;
  } cases[] = {
      {"empty file", {}},
      {"seven bytes", Text("VXEXE01")},
      {"other final byte", Concat(Text("VXEXE01\r"), test_support::FrameBytes(frames_[0]))},
      {"other first byte", Concat(Text("WXEXE01\n"), test_support::FrameBytes(frames_[0]))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(source_, c.source);
    // Written anew for each case, so a size of 0 shows that this very call emptied the file: the
    // destination is opened before the source is found to be no package.
    WriteBytes(destination_, Text("older content"));
    EXPECT_EQ(Decrypt(source_, destination_, key_), "Invalid encrypted package");
    EXPECT_TRUE(fs::exists(destination_));
    EXPECT_EQ(fs::file_size(destination_), 0u);
  }

  EXPECT_EQ(Decrypt(dir_ / "missing.vxp", destination_, key_), "Invalid encrypted package");
  EXPECT_EQ(fs::file_size(destination_), 0u);
}

TEST_F(PackageDecryptorTest, AnyFrameFaultLeavesNoFile) {
  const Bytes signature = Text("VXEXE01\n");
  const Bytes good = PackageBytes(frames_);
  auto with_frame = [&](auto change) {
    std::vector<SealedFrame> frames = frames_;
    change(frames);
    return PackageBytes(frames);
  };
  // Frames sealed with the right key have a valid tag even over a forbidden length, so only the
  // length check can refuse them.
  const FrameSealer sealer(key_);
  // One or three stray bytes are too few for the 4-byte length field: a package may end only
  // between frames. 80 00 00 01 is 2147483649 as unsigned but negative as signed, so a signed
  // comparison with the upper limit would let it through.
  const struct {
    const char* name;
    Bytes package;
    Bytes key;
  } cases[] = {
      {"third frame's ciphertext changed", with_frame([](auto& f) { f[2].ciphertext[500] ^= 0x01; }), key_},
      {"third frame's nonce changed", with_frame([](auto& f) { f[2].nonce[11] ^= 0x80; }), key_},
      {"third frame's tag changed", with_frame([](auto& f) { f[2].tag[0] ^= 0x01; }), key_},
      {"another key", good, RandomBytes(32)},
      {"one stray byte", Concat(good, {0x00}), key_},
      {"three stray bytes", Concat(good, {0x00, 0x00, 0x01}), key_},
      {"last frame cut short", Bytes(good.begin(), good.end() - 1), key_},
      {"length field one short", with_frame([](auto& f) { f[3].ciphertext.pop_back(); }), key_},
      {"length 0, sealed", Concat(signature, test_support::FrameBytes(sealer.Seal({}))), key_},
      {"length 1048577, sealed", Concat(signature, test_support::FrameBytes(sealer.Seal(Bytes(kMiB + 1)))), key_},
      {"length 80 00 00 01", Concat(signature, Concat({0x80, 0x00, 0x00, 0x01}, Bytes(64))), key_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(source_, c.package);
    WriteBytes(destination_, Text("older content"));
    EXPECT_EQ(Decrypt(source_, destination_, c.key), "Package authentication failed");
    // Unlike a wrong signature, a frame fault removes the destination, so content from the frames
    // before it does not stay behind.
    EXPECT_FALSE(fs::exists(destination_));
  }
}

TEST_F(PackageDecryptorTest, OpensNonAsciiPaths) {
  const struct {
    const char* utf8;
    const wchar_t* wide;
  } names[] = {
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE6\x95\xB0\xE6\x8D\xAE\xE5\x8C\x85", L"\u6570\u636E\u5305"},
      {"\xF0\x9D\x84\x9E", L"\U0001D11E"},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name.utf8);
    const fs::path folder = dir_ / name.wide;
    fs::create_directory(folder);
    fs::copy_file(source_, folder / (std::wstring(name.wide) + L".vxp"));
    // Built from the UTF-8 literal, while the folder was made from the wide one, so the
    // decryptor's own conversion has to arrive at the same name.
    const std::string base = Utf8(dir_) + "\\" + name.utf8 + "\\" + name.utf8;
    EXPECT_EQ(Decrypt(base + ".vxp", base + ".bin", key_), "");
    EXPECT_EQ(ReadBytes(folder / (std::wstring(name.wide) + L".bin")), content_);
  }
}

TEST_F(PackageDecryptorTest, InvalidUtf8PathOpensNoFile) {
  // In order: a sequence cut short, a lone continuation byte, an overlong slash, a surrogate, a
  // value past U+10FFFF, and an embedded zero that would cut the path to plain.bin. The length 14
  // keeps that zero in the string.
  const std::string invalid[] = {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                 std::string("plain.bin\0.txt", 14)};
  for (const std::string& name : invalid) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::string path = Utf8(dir_) + "\\" + name;
    EXPECT_EQ(Decrypt(Utf8(source_), path, key_), "Invalid path");
    EXPECT_EQ(Decrypt(path, Utf8(destination_), key_), "Invalid path");
    // The one entry is the package: a bad path creates nothing, and a bad source is noticed before
    // the good destination is created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
  EXPECT_EQ(ReadBytes(source_), PackageBytes(frames_));
}

// A pipe whose server never writes, or a device, would never end: the call,
// and the UI with it, would block for good. Devices that Wine cannot open here
// fail to open, with the same answer.
TEST_F(PackageDecryptorTest, RefusesASourceThatIsNotADiskFile) {
  const fs::path pipe = L"\\\\.\\pipe\\vantorlex_decryptor_" + std::to_wstring(GetCurrentProcessId());
  // Instances to spare: every open of the name takes one.
  std::vector<win32::FileHandle> servers;
  for (int i = 0; i < 4; ++i) {
    // Outbound means that the server writes and the client reads, so the pipe can be opened as a
    // source, and a read from it would wait.
    servers.push_back(win32::OwnFileHandle(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                                            PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                                            4096, 4096, 0, nullptr)));
    ASSERT_TRUE(servers.back());
  }
  WriteBytes(destination_, Text("older content"));

  for (const std::string& source : {Utf8(pipe), std::string("NUL"), std::string("COM1"), std::string("AUX")}) {
    SCOPED_TRACE(source);
    const std::optional<std::string> answer = DecryptWithin(std::chrono::seconds(20), source, Utf8(destination_), key_);
    if (!answer) {
      servers.clear();  // ends the pipe's read
      FAIL() << "the call blocked on its source";
    }
    EXPECT_EQ(*answer, "Invalid encrypted package");
    // The source is refused before the destination is emptied, so the older content stays; a disk
    // file without the signature is found out later and leaves an empty file.
    EXPECT_EQ(ReadBytes(destination_), Text("older content"));
  }

  // Destinations are another matter: writing to NUL checks a package.
  EXPECT_EQ(Decrypt(Utf8(source_), "NUL", key_), "");
  frames_[2].tag[0] ^= 0x01;
  WriteBytes(source_, PackageBytes(frames_));
  EXPECT_EQ(Decrypt(Utf8(source_), "NUL", key_), "Package authentication failed");
}

// Also while another process holds the package in a way that keeps this one
// from reading it: the guard must not depend on opening it for reading.
TEST_F(PackageDecryptorTest, RefusesAnySpellingOfTheSourceAsDestination) {
  // A hard link is a second name for the same file, which no comparison of path text can detect.
  ASSERT_TRUE(CreateHardLinkW((dir_ / "link.vxp").c_str(), source_.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  const Bytes package = ReadBytes(source_);
  const std::string spellings[] = {Utf8(source_), Utf8(dir_ / "PACKAGE.VXP"), Utf8(dir_) + "\\.\\package.vxp",
                                   "package.vxp", ".\\package.vxp", Utf8(dir_ / "link.vxp")};
  // Access 0 marks the case without a holder. The other two deny reading to a second opener, yet
  // the answer must still be about the destination, not about an unreadable source.
  const struct {
    const char* name;
    DWORD access;
    DWORD share;
  } holders[] = {
      {"no other holder", 0, 0},
      {"held, sharing only writing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE},
      {"held, sharing nothing", GENERIC_READ, 0},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.name);
    const win32::FileHandle held =
        holder.access ? OpenShared(source_, holder.access, holder.share) : win32::FileHandle();
    ASSERT_TRUE(held || !holder.access);
    for (const std::string& destination : spellings) {
      SCOPED_TRACE(destination);
      EXPECT_EQ(Decrypt(Utf8(source_), destination, key_), "Destination is the source package");
    }
  }
  EXPECT_TRUE(ReadBytes(source_) == package) << "the package changed";
}

TEST_F(PackageDecryptorTest, UnwritableDestinationFailsAndKeepsWhatIsThere) {
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(Decrypt(source_, dir_ / "folder", key_), "Package write failed");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));

  EXPECT_EQ(Decrypt(source_, dir_ / "missing" / "plain.bin", key_), "Package write failed");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  EXPECT_EQ(Decrypt(Utf8(source_), "", key_), "Package write failed");

  // Held by another process that lets no one else write it: not ours to delete.
  WriteBytes(destination_, Text("held"));
  {
    // Denies writing, so the destination cannot be opened, but allows deletion: a cleanup that ran
    // after the failed open would succeed and remove a file this call never wrote.
    const auto holder = OpenShared(destination_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(holder);
    EXPECT_EQ(Decrypt(source_, destination_, key_), "Package write failed");
  }
  EXPECT_EQ(ReadBytes(destination_), Text("held"));
}

// The harness mounts a 64 KiB tmpfs and names it, as a Windows path, in
// VANTORLEX_SMALL_DISK.
TEST_F(PackageDecryptorTest, FullDiskFailsTheWriteAndLeavesNoFile) {
  const wchar_t* small_disk = _wgetenv(L"VANTORLEX_SMALL_DISK");
  if (!small_disk) GTEST_SKIP() << "VANTORLEX_SMALL_DISK is not set: no small disk to fill";
  ULARGE_INTEGER capacity{};
  // The size asked for is the total, not the free space; over 1 MiB it is not the small mount, and
  // the content below could fit.
  if (!GetDiskFreeSpaceExW(small_disk, nullptr, &capacity, nullptr) || capacity.QuadPart > kMiB) {
    GTEST_SKIP() << "no small tmpfs at VANTORLEX_SMALL_DISK (mounting it needs root)";
  }
  // 262144 bytes against a disk of 65536. The frames are valid, so only the write can fail.
  const Bytes content = RandomBytes(4 * 65536);
  WriteBytes(source_, PackageBytes(test_support::SealPieces(key_, content, {65536, 65536, 65536, 65536})));
  const fs::path destination = fs::path(small_disk) / "plain.bin";

  EXPECT_EQ(Decrypt(source_, destination, key_), "Package write failed");
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(PackageDecryptorTest, FailedDeletionStillReportsTheFault) {
  frames_[2].tag[0] ^= 0x01;
  WriteBytes(source_, PackageBytes(frames_));
  WriteBytes(destination_, Text("older content"));
  // Allows writing but not deletion, so decryption starts as usual and only the cleanup after the
  // bad tag fails. The caller must still get the first error.
  const auto holder = OpenShared(destination_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder);

  EXPECT_EQ(Decrypt(source_, destination_, key_), "Package authentication failed");
  EXPECT_TRUE(fs::exists(destination_)) << "deletion was expected to fail while the file is held";
}

TEST_F(PackageDecryptorTest, OutOfMemoryLeavesNoFile) {
  {
    const test_support::ScopedAllocationLimit limit(65536);
    EXPECT_EQ(Decrypt(source_, destination_, key_), "");  // frames of at most 1044 bytes fit
  }

  // Sealed before the limit is set, because the test's own 70000-byte buffers would exceed it too.
  // The first call left its output at the destination, so its absence afterwards shows that the
  // failing call removed it.
  WriteBytes(source_, PackageBytes(test_support::SealPieces(key_, RandomBytes(70000), {70000})));
  {
    const test_support::ScopedAllocationLimit limit(65536);
    EXPECT_EQ(Decrypt(source_, destination_, key_), "Out of memory");
  }
  EXPECT_FALSE(fs::exists(destination_));

  // The wide copy of a path longer than memory allows.
  const std::string long_path = Utf8(dir_) + "\\" + std::string(40000, 'a');
  {
    // The 40000 letters fit the limit as single bytes but take 80000 bytes as UTF-16.
    const test_support::ScopedAllocationLimit limit(65536);
    EXPECT_EQ(Decrypt(long_path, Utf8(destination_), key_), "Out of memory");
  }
  EXPECT_FALSE(fs::exists(destination_));
}

}  // namespace
