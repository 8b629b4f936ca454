#include "security/package/package_decryptor.h"

#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "tests/support/allocation_seam.h"
#include "tests/support/bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/cng_seam.h"
#include "tests/support/file_seams.h"
#include "tests/support/files.h"
#include "tests/support/import_hook.h"
#include "tests/support/random.h"
#include "tests/support/zero_check.h"
#include "text/hex.h"
#include "win32/file_identity.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using package::FrameSealer;
using package::PackageBytes;
using package::SealedFrame;
using test_support::Bytes;
using test_support::Concat;
using test_support::RandomBytes;
using test_support::NamesIn;
using test_support::ReadFileBytes;
using test_support::SameBytes;
using test_support::SwappedFromLinux;
using test_support::Text;
using test_support::WriteFileBytes;

constexpr std::size_t kMiB = 1048576;
using win32::kShareAll;

constexpr char kSame[] = "Destination is the source package";
constexpr char kDamaged[] = "Package authentication failed";
constexpr char kReadFailed[] = "Package read failed";
constexpr char kWriteFailed[] = "Package write failed";
constexpr char kNotAFile[] = "Destination cannot hold a file";
constexpr char kInUse[] = "Destination is in use";

using test_support::AfterFirstWrite;
using test_support::FailingReads;
using test_support::FailingWrites;
using test_support::HoldsOnlyZeros;
using test_support::IdentitySeam;

FrameSealer Sealer(const Bytes& key) {
  FrameSealer sealer;
  EXPECT_EQ(sealer.Start(key), package::Outcome::kSucceeded);
  return sealer;
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The error message, or "" when the call completes.
std::string Decrypt(const std::string& source, const std::string& destination, const Bytes& key) {
  try {
    package::DecryptPackageFile(source, destination, key);
    return "";
  } catch (const package::PackageError& error) {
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
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = answer->get_future();
  std::thread([=] { answer->set_value(Decrypt(source, destination, key)); }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

win32::FileHandle OpenShared(const fs::path& path, DWORD access, DWORD share) {
  return win32::FileHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Whether the system replaces a file that another program holds open
// sharing deletion: a rename with POSIX semantics, Windows 10 and later.
bool ReplacesOpenFiles() { return !test_support::UnderWine(); }
constexpr char kNoOpenFileReplaced[] =
    "Wine 8 has no rename with POSIX semantics (FileRenameInfoEx is not implemented) and "
    "replaces no file that another handle holds: the destination is in use";

// The new file that a call writes beside `destination`, while it runs.
std::optional<fs::path> NewFileBeside(const fs::path& destination) {
  const std::wstring prefix = destination.filename().wstring() + L".decrypting-";
  for (const fs::directory_entry& entry : fs::directory_iterator(destination.parent_path())) {
    if (entry.path().filename().wstring().starts_with(prefix)) return entry.path();
  }
  return std::nullopt;
}

// Follows what the decryptor hands to WriteFile: those bytes must be zeros by
// the next point where they could still be read, whichever comes first: the
// next decryption, the next write, or the freeing of their buffer. Every block
// freed meanwhile is searched for `marker` as well.
class PlainBytesWatch {
 public:
  explicit PlainBytesWatch(std::span<const std::uint8_t> marker)
      : marker_(marker), observer_([this](std::span<const std::uint8_t> block) { Freed(block); }) {
    EXPECT_TRUE(decrypt_.patched());
  }

  int writes() const { return writes_; }
  int unwiped_writes() const { return unwiped_writes_; }
  int freed_blocks_with_plain_bytes() const { return freed_with_marker_; }

 private:
  void CheckLastWrite() {
    if (last_write_.empty()) return;
    if (!HoldsOnlyZeros(last_write_)) ++unwiped_writes_;
    last_write_ = {};
  }

  void Freed(std::span<const std::uint8_t> block) {
    if (!last_write_.empty() && last_write_.data() >= block.data() &&
        last_write_.data() < block.data() + block.size()) {
      CheckLastWrite();
    }
    if (std::search(block.begin(), block.end(), marker_.begin(), marker_.end()) != block.end()) {
      ++freed_with_marker_;
    }
  }

  std::span<const std::uint8_t> marker_;
  std::span<const std::uint8_t> last_write_;
  int writes_ = 0;
  int unwiped_writes_ = 0;
  int freed_with_marker_ = 0;
  test_support::WriteSeam write_{[this](const test_support::WriteCall&) -> std::optional<DWORD> {
                                   CheckLastWrite();
                                   return std::nullopt;
                                 },
                                 [this](const test_support::WriteCall& call) {
                                   last_write_ = call.bytes;
                                   ++writes_;
                                 }};
  test_support::ScopedImportHook<decltype(&BCryptDecrypt)> decrypt_{
      L"bcrypt.dll", "BCryptDecrypt", [this](auto... arguments) {
        CheckLastWrite();
        return decrypt_.original()(arguments...);
      }};
  test_support::ScopedFreeObserver observer_;
};

class PackageDecryptorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_ / "package.vxp";
    destination_ = dir_ / "plain.bin";
    content_ = RandomBytes(3000);
    frames_ = package::SealPieces(key_, content_, {700, 256, 1000, 1044}).value();
    WriteFileBytes(source_, PackageBytes(frames_));
  }

  // A folder that is the current directory cannot be removed.
  void TearDown() override { SetCurrentDirectoryW(fs::temp_directory_path().c_str()); }

  // A package of frames of 1 MiB and a short last one, so that plain bytes
  // are written out before the last frame is read; the last frame's tag
  // changed, if asked.
  Bytes LargePackage(const Bytes& content, bool last_damaged = false) const {
    std::vector<SealedFrame> frames =
        package::SealPieces(key_, content, {kMiB, kMiB, content.size() - 2 * kMiB}).value();
    if (last_damaged) frames.back().header.tag[0] ^= 0x01;
    return PackageBytes(frames);
  }

  // What the folder holds besides the package: the destination, if it was
  // there before, and nothing else.
  std::vector<std::wstring> NamesAfter(bool existing) const {
    return existing ? std::vector<std::wstring>{L"package.vxp", L"plain.bin"}
                    : std::vector<std::wstring>{L"package.vxp"};
  }

  const test_support::ScopedFolder dir_ = test_support::TemporaryFolder(L"decryptor");
  fs::path source_;
  fs::path destination_;
  const Bytes key_ = RandomBytes(32);
  Bytes content_;
  std::vector<SealedFrame> frames_;
};

// The plain file gathers pieces into blocks of up to a frame's length: the
// content comes out whole past the block's bounds, over an older and longer
// file, while others keep reading and writing the package, and nothing else
// stays in the folder. (Where reads end is the frame reader's affair, tested
// on its own.)
TEST_F(PackageDecryptorTest, WritesTheConcatenatedPiecesOverAnOlderFile) {
  const struct {
    const char* name;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"pieces of every kind", {kMiB, 1, 256, 70000}},
      {"maximal frames back to back", {kMiB, kMiB, kMiB}},
      {"512-byte frames past both buffers", std::vector<std::size_t>(2100, 512)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t total = 0;
    for (std::size_t size : c.sizes) total += size;
    const Bytes content = RandomBytes(total);
    WriteFileBytes(source_, PackageBytes(package::SealPieces(key_, content, c.sizes).value()));
    WriteFileBytes(destination_, RandomBytes(4 * kMiB));
    const auto holder =
        OpenShared(source_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder);

    EXPECT_EQ(Decrypt(source_, destination_, key_), "");
    EXPECT_TRUE(SameBytes(ReadFileBytes(destination_), content));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }
}

// While the call runs, other programs may open the package and the earlier
// destination for anything, rename and delete them. The new file beside the
// destination they can neither rename nor delete: it is the call's to give
// the destination's name, or to delete. (Under Wine they may read and write
// it; Windows lets nobody open a file marked for deletion.)
TEST_F(PackageDecryptorTest, DeniesOthersOnlyTheNewFile) {
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 100)));
  WriteFileBytes(destination_, Text("older content"));
  bool opened = false;
  std::optional<fs::path> new_file;
  bool new_file_deletable = true;
  bool new_file_moved = true;
  {
    const AfterFirstWrite others([&] {
      constexpr DWORD kAll = GENERIC_READ | GENERIC_WRITE | DELETE;
      opened = OpenShared(source_, kAll, kShareAll) && OpenShared(destination_, kAll, kShareAll);
      new_file = NewFileBeside(destination_);
      new_file_deletable = new_file && OpenShared(*new_file, DELETE, kShareAll);
      new_file_moved = new_file && MoveFileExW(new_file->c_str(), (dir_ / "moved").c_str(), 0);
    });
    EXPECT_EQ(Decrypt(source_, destination_, key_), "");
  }
  EXPECT_TRUE(opened) << "the call kept others from opening the package or the destination";
  ASSERT_TRUE(new_file);
  EXPECT_FALSE(new_file_deletable) << "another program may delete the new file";
  EXPECT_FALSE(new_file_moved) << "another program moved the new file";
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
}

// A write that fails, wherever it falls, fails the call as a write; the
// destination keeps its bytes, and no plain byte stays beside it. So does
// the flush before the replacement, where a disk may report a lost write:
// the new file takes the name only once its content is on the disk.
TEST_F(PackageDecryptorTest, FailedWriteIsAWriteFailure) {
  WriteFileBytes(
      source_,
      PackageBytes(
          package::SealPieces(key_, RandomBytes(3 * kMiB + 10), {kMiB, kMiB, kMiB, 10}).value()));
  for (const int failing : {1, 2, 4}) {
    SCOPED_TRACE(failing);
    WriteFileBytes(destination_, Text("older content"));
    {
      const FailingWrites disk(failing);
      EXPECT_EQ(Decrypt(source_, destination_, key_), kWriteFailed);
    }
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }

  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "the flush fails, an earlier file" : "the flush fails, no file");
    fs::remove(destination_);
    if (existing) WriteFileBytes(destination_, Text("older content"));
    {
      const test_support::FlushSeam disk(test_support::FlushSeam::DiskFull);
      EXPECT_EQ(Decrypt(source_, destination_, key_), kWriteFailed);
    }
    if (existing) {
      EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    }
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(existing));
  }
}

// Made with python3's `cryptography` (AESGCM): key 00 01 .. 1f, two frames.
TEST_F(PackageDecryptorTest, OpensAPackageSealedByAnotherTool) {
  const Bytes key = test_support::Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const Bytes package = test_support::Hex(
      "565845584530310a0000000c000102030405060708090a0b1fb20eeea5b12386e9f2fe"
      "52b8f628930c6cb96cabc5a375fe36f2f9"
      "00000015f0e1d2c3b4a5968778695a4b237d97a11f927c37b7cac792d2f80988c3f5dd"
      "95cbfea3d8e8ee963ade3c4f8eb7947306"
      "24");
  WriteFileBytes(source_, package);

  EXPECT_EQ(Decrypt(source_, destination_, key), "");
  EXPECT_EQ(ReadFileBytes(destination_), Text("Known answer, from another tool.\n"));

  // The sealer the other tests rely on seals the same way.
  const Bytes first_frame(package.begin() + 8, package.begin() + 8 + 32 + 12);
  const Bytes nonce = test_support::Hex("000102030405060708090a0b");
  package::FrameNonce frame_nonce;
  std::copy(nonce.begin(), nonce.end(), frame_nonce.begin());
  EXPECT_EQ(package::FrameBytes(
                Sealer(key).Seal(Text("Known answer"), frame_nonce).value()),
            first_frame);
}

TEST_F(PackageDecryptorTest, SignatureAloneGivesAnEmptyFileUnderAnyKey) {
  WriteFileBytes(source_, Text("VXEXE01\n"));
  WriteFileBytes(destination_, Text("older content"));

  EXPECT_EQ(Decrypt(source_, destination_, Bytes(32, 0xA5)), "");
  EXPECT_TRUE(fs::exists(destination_));
  EXPECT_EQ(fs::file_size(destination_), 0u);
}

TEST_F(PackageDecryptorTest, KeyOfAnotherLengthTouchesNoFile) {
  for (const std::size_t length : {0u, 31u, 33u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Decrypt(source_, destination_, Bytes(length, 7)), "Invalid AES key");
    EXPECT_FALSE(fs::exists(destination_));
  }
  // The key is checked before the paths.
  EXPECT_EQ(Decrypt(std::string("\xC3"), std::string("\xC3"), Bytes(31, 7)), "Invalid AES key");
}

// Nothing has been decrypted yet, so nothing at the destination is replaced:
// an earlier file keeps its bytes, and no file appears where there was none.
// Neither file nor any CNG object stays open. Packages are sealed before the
// CNG seam is in place, since the sealer goes through the same import table.
TEST_F(PackageDecryptorTest, FailuresBeforeTheFirstFrameOpensLeaveTheDestinationAlone) {
  using Fault = test_support::ScopedCngSeam::Fault;
  const Bytes first_frame = package::FrameBytes(frames_[0]);
  const struct {
    const char* name;
    std::optional<Bytes> package;  // nothing: no file at all
    Bytes key;
    Fault fault;
    const char* message;
  } cases[] = {
      {"missing source", std::nullopt, key_, Fault::kNone, "Invalid encrypted package"},
      {"empty file", Text(""), key_, Fault::kNone, "Invalid encrypted package"},
      {"seven bytes", Text("VXEXE01"), key_, Fault::kNone, "Invalid encrypted package"},
      {"other final byte", Concat(Text("VXEXE01\r"), first_frame), key_, Fault::kNone,
       "Invalid encrypted package"},
      {"other first byte", Concat(Text("WXEXE01\n"), first_frame), key_, Fault::kNone,
       "Invalid encrypted package"},
      {"no AES provider", PackageBytes(frames_), key_, Fault::kOpenProvider, "AES unavailable"},
      {"GCM mode refused", PackageBytes(frames_), key_, Fault::kSetProperty,
       "AES key setup failed"},
      {"key refused", PackageBytes(frames_), key_, Fault::kGenerateKey, "AES key setup failed"},
      {"another key", PackageBytes(frames_), RandomBytes(32), Fault::kNone, kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(source_);
    if (c.package) WriteFileBytes(source_, *c.package);
    for (const bool existing : {true, false}) {
      fs::remove(destination_);
      if (existing) WriteFileBytes(destination_, Text("older content"));
      {
        const test_support::ScopedCngSeam cng(c.fault);
        ASSERT_TRUE(cng.patched_for_keys());
        EXPECT_EQ(Decrypt(source_, destination_, c.key), c.message);
        EXPECT_EQ(cng.providers_open(), 0);
        EXPECT_EQ(cng.keys_open(), 0);
      }
      if (existing) {
        EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
      } else {
        EXPECT_FALSE(fs::exists(destination_));
      }
      EXPECT_TRUE(!fs::exists(source_) || OpenShared(source_, GENERIC_READ, 0))
          << "the source is still open";
    }
  }
}

// A damaged frame or tail, first or after frames that opened (and after
// plain bytes were written out): the destination is never touched, so an
// earlier one keeps its bytes, none appears where there was none, and the
// new file beside it goes. Every kind of damage is the frame reader's
// affair, tested on its own; here, what becomes of the files.
TEST_F(PackageDecryptorTest, FrameFaultsLeaveTheDestinationAsItWas) {
  const FrameSealer sealer = Sealer(key_);
  SealedFrame changed = sealer.Seal(RandomBytes(500)).value();
  changed.header.tag[0] ^= 0x01;
  const Bytes signature = Text("VXEXE01\n");
  const struct {
    const char* name;
    Bytes package;
  } cases[] = {
      {"the first frame's tag changed", Concat(signature, package::FrameBytes(changed))},
      {"a stray byte after frames that opened", Concat(PackageBytes(frames_), {0x00})},
      {"the third frame's tag changed, after plain bytes were written",
       LargePackage(RandomBytes(2 * kMiB + 1000), true)},
      {"the third frame cut short, after plain bytes were written",
       [&] {
         Bytes package = LargePackage(RandomBytes(2 * kMiB + 1000));
         package.resize(package.size() - 10);
         return package;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(source_, c.package);
    for (const bool existing : {true, false}) {
      fs::remove(destination_);
      if (existing) WriteFileBytes(destination_, Text("older content"));
      EXPECT_EQ(Decrypt(source_, destination_, key_), kDamaged);
      if (existing) {
        EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
      }
      EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(existing));
    }
  }
}

// Plain bytes live no longer than their use: each written block is wiped
// before the buffer is used again, and no freed memory holds any, also after
// a frame fails (CNG may decrypt into the buffer before it checks the tag).
TEST_F(PackageDecryptorTest, PlainBytesAreWipedOnceUsed) {
  // Made in place: no copy of the marker is freed by the test itself.
  const Bytes marker = Text("plain content 16");
  Bytes content(2 * kMiB + 5000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = marker[i % marker.size()];
  const Bytes small = Bytes(content.begin(), content.begin() + 6000);
  const auto tampered = [](std::vector<SealedFrame> frames, std::size_t index) {
    frames[index].header.tag[0] ^= 0x01;
    return frames;
  };
  const std::vector<SealedFrame> large_frames =
      package::SealPieces(key_, content, {kMiB, kMiB, 5000}).value();
  const std::vector<SealedFrame> small_frames =
      package::SealPieces(key_, small, {1000, 2000, 3000}).value();
  // The writes a case may cost, as a range: how the plain bytes are grouped
  // into writes is the decryptor's own affair.
  struct Writes {
    int at_least;
    int at_most;
  };
  constexpr int kUnbounded = std::numeric_limits<int>::max();
  const struct {
    const char* name;
    std::vector<SealedFrame> frames;
    const char* message;
    const Bytes* plain;  // the file's bytes after a success
    Writes writes;
  } cases[] = {
      // At least one write, so that the wipe of written bytes is seen.
      {"complete", large_frames, "", &content, {1, kUnbounded}},
      // A run of small frames costs fewer writes than frames.
      {"complete, small frames", small_frames, "", &small, {1, 2}},
      {"last frame fails after plain bytes were written",
       tampered(large_frames, 2),
       kDamaged,
       nullptr,
       {1, kUnbounded}},
      // Two frames authenticated, whether or not their bytes were written.
      {"third frame fails", tampered(small_frames, 2), kDamaged, nullptr, {0, kUnbounded}},
      // Nothing is written before a frame authenticates.
      {"first frame fails", tampered(small_frames, 0), kDamaged, nullptr, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(source_, PackageBytes(c.frames));
    std::string message;
    int writes = 0;
    int unwiped = 0;
    int freed_with_plain_bytes = 0;
    {
      PlainBytesWatch watch(marker);
      message = Decrypt(source_, destination_, key_);
      writes = watch.writes();
      unwiped = watch.unwiped_writes();
      freed_with_plain_bytes = watch.freed_blocks_with_plain_bytes();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_GE(writes, c.writes.at_least);
    EXPECT_LE(writes, c.writes.at_most);
    EXPECT_EQ(unwiped, 0);
    EXPECT_EQ(freed_with_plain_bytes, 0);
    if (c.plain) {
      EXPECT_TRUE(SameBytes(ReadFileBytes(destination_), *c.plain));
    }
  }
}

// The call's own copy of the key (CNG takes it through a mutable pointer)
// is wiped before its memory goes back, however the call ends.
TEST_F(PackageDecryptorTest, FreesNoCopyOfTheKey) {
  std::vector<SealedFrame> damaged = frames_;
  damaged[1].header.tag[0] ^= 0x01;
  const struct {
    const char* name;
    Bytes package;
    const char* message;
  } cases[] = {
      {"complete", PackageBytes(frames_), ""},
      {"a damaged frame", PackageBytes(damaged), kDamaged},
      {"no package", Text("not a package"), "Invalid encrypted package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(source_, c.package);
    int freed = 0;
    int freed_with_key = 0;
    std::string message;
    {
      const test_support::ScopedFreeObserver observer([&](std::span<const std::uint8_t> block) {
        ++freed;
        if (std::search(block.begin(), block.end(), key_.begin(), key_.end()) != block.end()) {
          ++freed_with_key;
        }
      });
      message = Decrypt(source_, destination_, key_);
    }
    EXPECT_EQ(message, c.message);
    EXPECT_GT(freed, 0) << "the observer saw nothing freed";
    EXPECT_EQ(freed_with_key, 0);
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
    const std::string base = Utf8(dir_.path()) + "\\" + name.utf8 + "\\" + name.utf8;
    EXPECT_EQ(Decrypt(base + ".vxp", base + ".bin", key_), "");
    EXPECT_EQ(ReadFileBytes(folder / (std::wstring(name.wide) + L".bin")), content_);
  }
}

TEST_F(PackageDecryptorTest, InvalidUtf8PathOpensNoFile) {
  const std::string invalid[] = {"\xC3",
                                 "\x80",
                                 "\xC0\xAF",
                                 "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80",
                                 std::string("plain.bin\0.txt", 14)};
  for (const std::string& name : invalid) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::string path = Utf8(dir_.path()) + "\\" + name;
    EXPECT_EQ(Decrypt(Utf8(source_), path, key_), "Invalid path");
    EXPECT_EQ(Decrypt(path, Utf8(destination_), key_), "Invalid path");
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(false));
  }
  EXPECT_EQ(ReadFileBytes(source_), PackageBytes(frames_));
}

// The harness makes a Linux FIFO that nobody writes or reads and names it,
// as a Windows path, in VANTORLEX_FIFO.
std::optional<std::string> Fifo() {
  const wchar_t* fifo = _wgetenv(L"VANTORLEX_FIFO");
  if (!fifo) return std::nullopt;
  return win32::ToUtf8(fifo);
}

// A pipe whose server never writes, a FIFO, or a device, may never end: the
// call, and the UI with it, would block for good. (COM1 and AUX block too,
// but Wine maps them to the machine's own serial port, whose opening and
// closing can stall the Wine server; NUL stands for the devices.)
TEST_F(PackageDecryptorTest, RefusesASourceThatIsNotADiskFile) {
  const fs::path pipe =
      L"\\\\.\\pipe\\vantorlex_decryptor_" + std::to_wstring(GetCurrentProcessId());
  // Instances to spare: every open of the name takes one.
  std::vector<win32::FileHandle> servers;
  for (int i = 0; i < 4; ++i) {
    servers.push_back(win32::FileHandle(
        CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr)));
    ASSERT_TRUE(servers.back());
  }
  WriteFileBytes(destination_, Text("older content"));
  std::vector<std::string> sources = {Utf8(pipe), "NUL"};
  if (const std::optional<std::string> fifo = Fifo()) sources.push_back(*fifo);

  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const std::optional<std::string> answer =
        DecryptWithin(std::chrono::seconds(20), source, Utf8(destination_), key_);
    if (!answer) {
      servers.clear();  // ends the pipe's read
      FAIL() << "the call blocked on its source";
    }
    EXPECT_EQ(*answer, "Invalid encrypted package");
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
  }
}

// A pipe's server may offer one instance alone: looking at the name before
// opening it spends none. And a pipe swapped in at the package's name
// between the look and the open is not read as the package either: the
// opened file is looked at once more.
TEST_F(PackageDecryptorTest, NeitherSpendsNorReadsAPipeAtTheSourcesName) {
  const fs::path pipe =
      L"\\\\.\\pipe\\vantorlex_one_source_" + std::to_wstring(GetCurrentProcessId());
  win32::FileHandle server(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND,
                                            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server);
  std::optional<std::string> answer =
      DecryptWithin(std::chrono::seconds(20), Utf8(pipe), Utf8(destination_), key_);
  ASSERT_TRUE(answer) << "the call blocked on its source";
  EXPECT_EQ(*answer, "Invalid encrypted package");
  EXPECT_TRUE(OpenShared(pipe, GENERIC_READ, 0)) << "the pipe's one instance was spent";

  server.reset();
  server.reset(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                4096, 4096, 0, nullptr));
  ASSERT_TRUE(server);
  {
    // The look at the name goes through; the open for reading gets the pipe.
    const test_support::OpenSeam swap(
        [&](const wchar_t* path, DWORD access) -> std::optional<HANDLE> {
          if (fs::path(path) != source_ || (access & GENERIC_READ) == 0) return std::nullopt;
          return CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        });
    answer = DecryptWithin(std::chrono::seconds(20), Utf8(source_), Utf8(destination_), key_);
  }
  if (!answer) {
    server.reset();  // ends the pipe's read
    FAIL() << "the call read the pipe swapped in at the package's name";
  }
  EXPECT_EQ(*answer, "Invalid encrypted package");
  EXPECT_FALSE(fs::exists(destination_));
}

// Nothing that cannot hold a file is written to, or even opened, as a
// destination: a pipe that nobody reads, a FIFO or a device would block the
// call for good, or swallow the plain content while the call answers
// success. Looking at a pipe would spend its server's one instance. NUL
// stays, to check a package without keeping its content.
TEST_F(PackageDecryptorTest, RefusesADestinationThatCannotHoldAFile) {
  const fs::path pipe = L"\\\\.\\pipe\\vantorlex_plain_" + std::to_wstring(GetCurrentProcessId());
  const win32::FileHandle server(CreateNamedPipeW(
      pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr));
  ASSERT_TRUE(server);
  std::vector<std::string> destinations = {Utf8(pipe), "CON", "COM1", Utf8(dir_ / "aux.txt")};
  if (const std::optional<fs::path> dev_null = test_support::DevNullThroughDriveZ()) {
    destinations.push_back(Utf8(*dev_null));
  }
  if (const std::optional<std::string> fifo = Fifo()) destinations.push_back(*fifo);

  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    const std::optional<std::string> answer =
        DecryptWithin(std::chrono::seconds(20), Utf8(source_), destination, key_);
    ASSERT_TRUE(answer) << "the call blocked on its destination";
    EXPECT_EQ(*answer, kNotAFile);
  }
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(false));
  EXPECT_TRUE(OpenShared(pipe, GENERIC_WRITE, 0)) << "the pipe's one instance was spent";

  // One that could also be read from: no look at the destination opens it.
  const fs::path duplex =
      L"\\\\.\\pipe\\vantorlex_duplex_" + std::to_wstring(GetCurrentProcessId());
  const win32::FileHandle duplex_server(CreateNamedPipeW(
      duplex.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(duplex_server);
  const std::optional<std::string> answer =
      DecryptWithin(std::chrono::seconds(20), Utf8(source_), Utf8(duplex), key_);
  ASSERT_TRUE(answer) << "the call blocked on its destination";
  EXPECT_EQ(*answer, kNotAFile);
  EXPECT_TRUE(OpenShared(duplex, GENERIC_READ | GENERIC_WRITE, 0))
      << "the duplex pipe's one instance was spent";

  EXPECT_EQ(Decrypt(Utf8(source_), "NUL", key_), "");
  frames_[2].header.tag[0] ^= 0x01;
  WriteFileBytes(source_, PackageBytes(frames_));
  EXPECT_EQ(Decrypt(Utf8(source_), "NUL", key_), kDamaged);
}

// What appears at the destination's name once decryption has begun is
// looked at again before the plain file takes the name: a FIFO (Wine's
// view of a Linux one) cannot hold a file, and stays as it is.
TEST_F(PackageDecryptorTest, RefusesADeviceThatAppearsAtTheDestination) {
  if (!test_support::UnderWine())
    GTEST_SKIP() << "the FIFO is made from the Linux side, under Wine";
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 100)));
  std::optional<std::string> made;
  {
    const AfterFirstWrite fifo([&] {
      made = test_support::RunLinuxShell("mkfifo \"$1\" && echo made",
                                         {test_support::LinuxName(destination_)});
    });
    const std::optional<std::string> answer =
        DecryptWithin(std::chrono::seconds(20), Utf8(source_), Utf8(destination_), key_);
    ASSERT_TRUE(answer) << "the call blocked on the FIFO";
    EXPECT_EQ(*answer, kNotAFile);
  }
  EXPECT_EQ(made, "made\n");
  EXPECT_EQ(win32::KindAt(destination_), win32::PathKind::kDevice);
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  // The folder's removal would wait on the FIFO.
  test_support::RunLinuxShell("rm -f \"$1\"", {test_support::LinuxName(destination_)});
}

// Also while another process holds the package in a way that keeps this one
// from reading it: the guard must not depend on opening it for reading.
TEST_F(PackageDecryptorTest, RefusesAnySpellingOfTheSourceAsDestination) {
  ASSERT_TRUE(CreateHardLinkW((dir_ / "link.vxp").c_str(), source_.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
  const Bytes package = ReadFileBytes(source_);
  const std::string spellings[] = {
      Utf8(source_), Utf8(dir_ / "PACKAGE.VXP"), Utf8(dir_.path()) + "\\.\\package.vxp",
      "package.vxp", ".\\package.vxp",           Utf8(dir_ / "link.vxp")};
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
      EXPECT_EQ(Decrypt(Utf8(source_), destination, key_), kSame);
    }
  }
  EXPECT_TRUE(ReadFileBytes(source_) == package) << "the package changed";
  EXPECT_EQ(NamesIn(dir_.path()), (std::vector<std::wstring>{L"link.vxp", L"package.vxp"}));
}

// Where the destination cannot take the new file's place, before the call
// or only once decryption has begun, the call fails as a write: whatever was
// at the name stays as it was, and the new file goes.
TEST_F(PackageDecryptorTest, RefusedReplacementKeepsTheDestination) {
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 100)));
  const struct {
    const char* name;
    std::function<void()> before;  // the destination's state before the call
    std::function<void()> during;  // and once plain bytes were written
  } cases[] = {
      {"marked read-only once decryption began",
       [&] { WriteFileBytes(destination_, Text("older content")); },
       [&] { SetFileAttributesW(destination_.c_str(), FILE_ATTRIBUTE_READONLY); }},
      {"a folder", [&] { fs::create_directory(destination_); }, nullptr},
      {"a folder put at its name once decryption began", nullptr,
       [&] { fs::create_directory(destination_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const std::vector<std::wstring> names = NamesIn(dir_.path());
    std::optional<Bytes> bytes;
    if (fs::is_regular_file(destination_)) bytes = ReadFileBytes(destination_);
    {
      const AfterFirstWrite change(c.during);
      EXPECT_EQ(Decrypt(source_, destination_, key_), kWriteFailed);
    }
    if (c.during) {
      EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
    } else {
      EXPECT_EQ(NamesIn(dir_.path()), names);
    }
    if (bytes) {
      EXPECT_EQ(ReadFileBytes(destination_), *bytes);
    }
    SetFileAttributesW(destination_.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(destination_);
  }

  EXPECT_EQ(Decrypt(source_, dir_ / "missing" / "plain.bin", key_), kWriteFailed);
  EXPECT_EQ(Decrypt(Utf8(source_), "", key_), kWriteFailed);
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(false));
}

// A destination that another program holds (an editor, a viewer) is waited
// for briefly, then named: the destination as it was, nothing beside it.
// One that reads it sharing deletion is replaced where the system can
// replace an open file, and goes on reading what it opened.
TEST_F(PackageDecryptorTest, HeldDestinationIsNamed) {
  const struct {
    const char* name;
    DWORD access;
    DWORD share;
  } holders[] = {
      {"a reader that does not share deletion", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"a writer that shares nothing", GENERIC_WRITE, 0},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.name);
    WriteFileBytes(destination_, Text("older content"));
    {
      const win32::FileHandle held = OpenShared(destination_, holder.access, holder.share);
      ASSERT_TRUE(held);
      EXPECT_EQ(Decrypt(source_, destination_, key_), kInUse);
    }
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }

  // A downloader still writing the package does not stop the call.
  WriteFileBytes(destination_, Text("older content"));
  const win32::FileHandle downloader =
      OpenShared(source_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  const win32::FileHandle viewer = OpenShared(destination_, GENERIC_READ, kShareAll);
  ASSERT_TRUE(downloader && viewer);
  if (!ReplacesOpenFiles()) {
    EXPECT_EQ(Decrypt(source_, destination_, key_), kInUse);
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
    GTEST_SKIP() << kNoOpenFileReplaced;
  }
  EXPECT_EQ(Decrypt(source_, destination_, key_), "");
  EXPECT_EQ(ReadFileBytes(destination_), content_);
  char seen[32] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(viewer.get(), seen, sizeof(seen), &read, nullptr));
  EXPECT_EQ(std::string(seen, read), "older content");
}

// A destination that is a link: the plain file takes the name, and the file
// the link pointed to (in another folder, maybe one the caller cannot
// write) keeps its bytes and its name.
TEST_F(PackageDecryptorTest, ALinkAtTheDestinationIsReplacedAsAName) {
  if (!test_support::UnderWine())
    GTEST_SKIP() << "the link is made from the Linux side, under Wine";
  const test_support::ScopedFolder other(dir_ / "other");
  WriteFileBytes(other / "user.txt", Text("the user's file"));
  ASSERT_EQ(test_support::RunLinuxShell("ln -s other/user.txt \"$1\" && echo linked",
                                        {test_support::LinuxName(destination_)}),
            "linked\n");
  EXPECT_EQ(Decrypt(source_, destination_, key_), "");
  EXPECT_EQ(ReadFileBytes(destination_), content_);
  EXPECT_EQ(ReadFileBytes(other / "user.txt"), Text("the user's file"));
  EXPECT_EQ(NamesIn(other.path()), std::vector<std::wstring>{L"user.txt"});
}

// What another program puts at a name at the last instant costs nothing:
// a link to the package at the destination's name leaves the package as it
// is, and a file of its own at the new file's name (a Linux program under
// Wine can move the new file) never takes the destination's name. Whatever
// the call answers, a success leaves the plain content at the destination.
TEST_F(PackageDecryptorTest, NamesChangedAtTheLastInstantCostNothing) {
  if (!test_support::UnderWine()) GTEST_SKIP() << "the names are changed from the Linux side";
  const Bytes package = ReadFileBytes(source_);
  const fs::path moved = dir_ / "moved.bin";
  const auto link_to_package = [&] {
    return test_support::RunLinuxShell("ln -sf \"$2\" \"$1\" && echo linked",
                                       {test_support::LinuxName(destination_),
                                        test_support::LinuxName(source_)}) == "linked\n";
  };
  const auto swap_new_file = [&] {
    const std::optional<fs::path> new_file = NewFileBeside(destination_);
    return new_file && SwappedFromLinux(*new_file, moved, "another program's file");
  };
  const struct {
    const char* name;
    bool at_flush;  // else right before the rename
    std::function<bool()> change;
    std::vector<const char*> answers;  // what the call may answer
  } cases[] = {
      {"a link to the package at the flush", true, link_to_package, {kSame, ""}},
      {"a stranger's file at the new file's name at the flush",
       true,
       swap_new_file,
       {kWriteFailed}},
      // Wine replaces no link whose file another handle holds (here the
      // call's own, reading the package): in use.
      {"a link to the package right before the rename",
       false,
       link_to_package,
       {kSame, "", kInUse}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(destination_, Text("older content"));
    bool tried = false;
    bool changed = false;
    std::string answer;
    {
      std::optional<test_support::FlushSeam> at_flush;
      std::optional<test_support::FileInformationSeam> before_rename;
      if (c.at_flush) {
        at_flush.emplace([&](HANDLE) -> std::optional<DWORD> {
          if (!std::exchange(tried, true)) changed = c.change();
          return std::nullopt;
        });
      } else {
        before_rename.emplace(
            [&](HANDLE, FILE_INFO_BY_HANDLE_CLASS kind, const void* info) -> std::optional<DWORD> {
              if (test_support::FileInformationSeam::ClearsDeletion(kind, info) &&
                  !std::exchange(tried, true)) {
                changed = c.change();
              }
              return std::nullopt;
            });
      }
      answer = Decrypt(source_, destination_, key_);
    }
    ASSERT_TRUE(changed) << "the name could not be changed";
    EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), answer), c.answers.end()) << answer;
    EXPECT_TRUE(ReadFileBytes(source_) == package) << "the package changed";
    if (answer.empty()) {
      EXPECT_EQ(ReadFileBytes(destination_), content_);
    }
    if (fs::exists(moved)) {
      EXPECT_EQ(ReadFileBytes(moved), Bytes{}) << "plain bytes stayed where the new file went";
      EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    }
    test_support::RunLinuxShell("rm -f \"$1\" \"$2\"", {test_support::LinuxName(moved),
                                                        test_support::LinuxName(destination_)});
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path() != source_) fs::remove(entry.path());
    }
  }
}

// Where a call stands when another program ends it: the plain content so
// far, all of it, or all of it and waiting for a holder of the destination
// to let go.
constexpr const char* kKillPoints[] = {"frame", "flush", "rename", "holder"};

// Runs as a child of AKilledCallLeavesNoPlainByte: decrypts, tells the
// parent (an event) once it reaches the point VANTORLEX_KILL_AT names, and
// waits there to be ended.
TEST(DecryptorChild, WaitsToBeKilled) {
  const char* point = std::getenv("VANTORLEX_KILL_AT");
  if (!point) GTEST_SKIP() << "runs only as a child of AKilledCallLeavesNoPlainByte";
  const win32::KernelHandle reached(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, _wgetenv(L"VANTORLEX_KILL_EVENT")));
  ASSERT_TRUE(reached);
  const auto wait_to_be_killed = [&] {
    SetEvent(reached.get());
    WaitForSingleObject(GetCurrentProcess(), INFINITE);
  };
  const std::string at = point;
  std::optional<AfterFirstWrite> frame;
  std::optional<test_support::FlushSeam> flush;
  std::optional<test_support::FileInformationSeam> rename;
  std::optional<test_support::ScopedImportHook<decltype(&Sleep)>> holder;
  if (at == "frame") frame.emplace(wait_to_be_killed);
  if (at == "flush")
    flush.emplace([&](HANDLE) -> std::optional<DWORD> {
      wait_to_be_killed();
      return std::nullopt;
    });
  if (at == "rename") {
    rename.emplace(
        [&](HANDLE, FILE_INFO_BY_HANDLE_CLASS kind, const void* info) -> std::optional<DWORD> {
          if (test_support::FileInformationSeam::ClearsDeletion(kind, info)) wait_to_be_killed();
          return std::nullopt;
        });
  }
  if (at == "holder") holder.emplace(L"kernel32.dll", "Sleep", [&](DWORD) { wait_to_be_killed(); });
  const std::string answer = Decrypt(fs::path(_wgetenv(L"VANTORLEX_KILL_SOURCE")),
                                     fs::path(_wgetenv(L"VANTORLEX_KILL_DESTINATION")),
                                     test_support::Hex(std::getenv("VANTORLEX_KILL_KEY")));
  FAIL() << "the call ended before it reached the point: " << answer;
}

// "Not Responding" and End task: a call ended at any point leaves the
// destination as it was and no plain byte in the folder; the system deletes
// the new file, marked for deletion as it was made, once the ended
// process's handles are closed.
TEST_F(PackageDecryptorTest, AKilledCallLeavesNoPlainByte) {
  const Bytes content = RandomBytes(2 * kMiB + 1000);
  WriteFileBytes(source_, LargePackage(content));
  const Bytes first_plain(content.begin(), content.begin() + 64);
  for (const char* point : kKillPoints) {
    SCOPED_TRACE(point);
    WriteFileBytes(destination_, Text("older content"));
    win32::FileHandle holder;
    if (std::string(point) == "holder") {
      holder = OpenShared(destination_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }
    const std::wstring event_name = L"vantorlex_kill_" + std::to_wstring(GetCurrentProcessId()) +
                                    L"_" + win32::ToUtf16(point).value();
    const win32::KernelHandle reached(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
    ASSERT_TRUE(reached);
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const win32::FileHandle output(
        CreateFileW(L"NUL", GENERIC_WRITE, kShareAll, &inheritable, OPEN_EXISTING, 0, nullptr));
    const test_support::ProcessHandles child = test_support::StartChild(
        test_support::ExecutablePath(),
        {.arguments = {L"--gtest_filter=DecryptorChild.WaitsToBeKilled"},
         .environment = {L"VANTORLEX_KILL_AT=" + win32::ToUtf16(point).value(),
                         L"VANTORLEX_KILL_EVENT=" + event_name,
                         L"VANTORLEX_KILL_SOURCE=" + source_.wstring(),
                         L"VANTORLEX_KILL_DESTINATION=" + destination_.wstring(),
                         L"VANTORLEX_KILL_KEY=" + win32::ToUtf16(text::ToHex(key_)).value()}},
        output.get());
    ASSERT_TRUE(child.process);
    const HANDLE either[] = {reached.get(), child.process.get()};
    const DWORD woken = WaitForMultipleObjects(2, either, FALSE, 60000);
    TerminateProcess(child.process.get(), 9);
    WaitForSingleObject(child.process.get(), INFINITE);
    ASSERT_EQ(woken, WAIT_OBJECT_0) << "the child did not reach the point";
    holder.reset();

    std::vector<std::wstring> names = NamesIn(dir_.path());
    for (int waited_ms = 0; names != NamesAfter(true) && waited_ms < 10000; waited_ms += 50) {
      Sleep(50);
      names = NamesIn(dir_.path());
    }
    EXPECT_EQ(names, NamesAfter(true));
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      const Bytes bytes = ReadFileBytes(entry.path());
      EXPECT_EQ(std::search(bytes.begin(), bytes.end(), first_plain.begin(), first_plain.end()),
                bytes.end())
          << entry.path() << " holds plain bytes";
    }
    for (const std::wstring& name : names) {
      if (name != L"package.vxp" && name != L"plain.bin") fs::remove(dir_ / name);
    }
  }
}

// The harness mounts a 64 KiB tmpfs and names it, as a Windows path, in
// VANTORLEX_SMALL_DISK.
TEST_F(PackageDecryptorTest, FullDiskFailsTheWriteAndKeepsTheDestination) {
  const wchar_t* small_disk = _wgetenv(L"VANTORLEX_SMALL_DISK");
  if (!small_disk) GTEST_SKIP() << "VANTORLEX_SMALL_DISK is not set: no small disk to fill";
  ULARGE_INTEGER capacity{};
  if (!GetDiskFreeSpaceExW(small_disk, nullptr, &capacity, nullptr) || capacity.QuadPart > kMiB) {
    GTEST_SKIP() << "no small tmpfs at VANTORLEX_SMALL_DISK (mounting it needs root)";
  }
  const Bytes content = RandomBytes(4 * 65536);
  WriteFileBytes(
      source_,
      PackageBytes(package::SealPieces(key_, content, {65536, 65536, 65536, 65536}).value()));
  const fs::path destination = fs::path(small_disk) / "plain.bin";
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an earlier file" : "no file");
    fs::remove(destination);
    if (existing) WriteFileBytes(destination, Text("older content"));

    EXPECT_EQ(Decrypt(source_, destination, key_), kWriteFailed);
    if (existing) {
      EXPECT_EQ(ReadFileBytes(destination), Text("older content"));
    }
    EXPECT_EQ(NamesIn(small_disk), existing ? std::vector<std::wstring>{L"plain.bin"}
                                            : std::vector<std::wstring>{});
  }
  fs::remove(destination);
}

// The frames that opened were written before the fault: no plain byte of them
// may stay in a new file that another process holds open. The call holds
// the new file for its deletion, so another may open it only sharing
// deletion (Windows lets none open it at all): it delays the deletion, and
// cannot keep the file.
TEST_F(PackageDecryptorTest, FailedDeletionLeavesAnEmptyFile) {
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 100), true));
  WriteFileBytes(destination_, Text("older content"));
  std::optional<fs::path> new_file;
  bool held_without_sharing_deletion = true;
  win32::FileHandle holder;
  {
    const AfterFirstWrite hold([&] {
      new_file = NewFileBeside(destination_);
      if (!new_file) return;
      held_without_sharing_deletion = static_cast<bool>(
          OpenShared(*new_file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
      holder = OpenShared(*new_file, GENERIC_READ, kShareAll);
    });
    EXPECT_EQ(Decrypt(source_, destination_, key_), kDamaged);
  }
  ASSERT_TRUE(new_file);
  EXPECT_FALSE(held_without_sharing_deletion);
  if (holder) {
    ASSERT_TRUE(fs::exists(*new_file)) << "deleted while it is held";
    EXPECT_EQ(fs::file_size(*new_file), 0u);
    holder.reset();
  }
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
}

// A read that fails is no end of the package, wherever it falls; the
// destination is left as after a damaged frame. Frames of 1 MiB: the first is
// written out to make room for the second.
TEST_F(PackageDecryptorTest, FailedReadFailsTheCall) {
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 1000)));
  constexpr std::size_t kSignature = 8;
  constexpr std::size_t kFrame = package::kFrameHeaderSize + kMiB;
  const struct {
    const char* name;
    std::size_t offset;
  } cases[] = {
      {"inside the signature", 3},
      {"right after the signature", kSignature},
      {"inside the first frame", kSignature + 1000},
      {"at the second frame", kSignature + kFrame},
      {"inside the second frame's header", kSignature + kFrame + 10},
      {"at the third frame, after a block was written", kSignature + 2 * kFrame},
      {"inside the third frame, after a block was written", kSignature + 2 * kFrame + 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool existing : {true, false}) {
      fs::remove(destination_);
      if (existing) WriteFileBytes(destination_, Text("older content"));
      {
        const FailingReads disk(c.offset);
        EXPECT_EQ(Decrypt(source_, destination_, key_), kReadFailed);
      }
      if (existing) {
        EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
      }
      EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(existing));
    }
  }
}

// Another program moves the new file away while the call reads, and puts a
// file of its own at that name: the call's failure must leave that file
// alone and erase only the one it wrote, wherever it now is. On Windows no
// other program can move it (it shares no deletion); under Wine a Linux
// program can, which ignores Wine's share modes.
TEST_F(PackageDecryptorTest, FailedCallTouchesOnlyTheFileItWrote) {
  if (!test_support::UnderWine()) GTEST_SKIP() << "no program here can move the new file";
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 1000)));
  WriteFileBytes(destination_, Text("older content"));
  constexpr std::size_t kThirdFrame = 8 + 2 * (package::kFrameHeaderSize + kMiB);
  const fs::path moved = dir_ / "moved.bin";
  std::optional<fs::path> new_file;
  bool replaced = false;
  {
    const FailingReads disk(kThirdFrame, [&] {
      new_file = NewFileBeside(destination_);
      replaced = new_file && SwappedFromLinux(*new_file, moved, "another program's file");
    });
    EXPECT_EQ(Decrypt(source_, destination_, key_), kReadFailed);
  }
  ASSERT_TRUE(replaced) << "the new file could not be moved while the call held it";
  EXPECT_EQ(ReadFileBytes(*new_file), Text("another program's file"));
  EXPECT_TRUE(!fs::exists(moved) || fs::file_size(moved) == 0) << "plain bytes stayed";
  EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
}

// Two calls into one destination, one inside the other as far as the files
// go: whichever fails, the one that answered success keeps its output.
TEST_F(PackageDecryptorTest, TwoCallsIntoOneDestinationKeepTheFinishedOutput) {
  const fs::path other_source = dir_ / "other.vxp";
  const Bytes complete = RandomBytes(2 * kMiB + 100);
  const Bytes other_content = RandomBytes(5000);
  const struct {
    const char* name;
    Bytes outer;  // the package whose first write lets the inner call run
    Bytes inner;
    const char* outer_message;
    const char* inner_message;
    const Bytes* kept;
  } cases[] = {
      {"the outer call fails after the inner one finished",
       LargePackage(RandomBytes(2 * kMiB + 100), true),
       PackageBytes(package::SealPieces(key_, other_content, {5000}).value()), kDamaged, "",
       &other_content},
      {"the inner call fails while the outer one goes on", LargePackage(complete),
       [&] {
         std::vector<SealedFrame> frames = package::SealPieces(key_, other_content, {5000}).value();
         frames[0].header.tag[0] ^= 0x01;
         return PackageBytes(frames);
       }(),
       "", kDamaged, &complete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(source_, c.outer);
    WriteFileBytes(other_source, c.inner);
    WriteFileBytes(destination_, Text("older content"));
    std::string inner_message = "not run";
    {
      const AfterFirstWrite inner(
          [&] { inner_message = Decrypt(other_source, destination_, key_); });
      EXPECT_EQ(Decrypt(source_, destination_, key_), c.outer_message);
    }
    EXPECT_EQ(inner_message, c.inner_message);
    EXPECT_TRUE(SameBytes(ReadFileBytes(destination_), *c.kept));
    EXPECT_EQ(NamesIn(dir_.path()),
              (std::vector<std::wstring>{L"other.vxp", L"package.vxp", L"plain.bin"}));
  }
}

// Whether the destination is the source is told by the system's sharing
// check, which sees one file under every name, so volume serials and file
// ids that do not tell files apart change nothing. Where other programs hold
// the files so that the sharing check cannot tell (one writes the package,
// another reads the destination sharing deletion), equal identities are one
// file; otherwise the call goes on, and the package is known again by its
// length and last frame right before the replacement.
TEST_F(PackageDecryptorTest, SourceIsToldFromTheDestinationWhateverTheirIdsSay) {
  using Seam = IdentitySeam;
  const Bytes package = ReadFileBytes(source_);
  const struct {
    const char* name;
    Seam::Fault fault;
    bool same_file;
    bool held;  // the package written, the destination read, by other programs
  } cases[] = {
      {"unreadable ids, other files", Seam::kUnreadable, false, false},
      {"unreadable ids, one file", Seam::kUnreadable, true, false},
      {"128-bit ids failing, other files", Seam::kFileIdInfoFails, false, false},
      {"no 128-bit ids, one file", Seam::kNoFileIdInfo, true, false},
      {"one id and no serial for all, other files", Seam::kOneIdNoSerial, false, false},
      {"one id on volumes apart, other files", Seam::kOneIdVolumesApart, false, false},
      {"a serial per look, one file", Seam::kSerialPerQuery, true, false},
      {"ids apart in the top byte, other files", Seam::kIdsApartInTopByte, false, false},
      {"held: the ids as they are, other files", Seam::kNoFileIdInfo, false, true},
      {"held: the ids as they are, one file", Seam::kNoFileIdInfo, true, true},
      {"held: unreadable ids, one file", Seam::kUnreadable, true, true},
      {"held: a serial per look, one file", Seam::kSerialPerQuery, true, true},
      {"held: one id on volumes apart, other files", Seam::kOneIdVolumesApart, false, true},
      {"held: ids apart in the top byte, other files", Seam::kIdsApartInTopByte, false, true},
      {"held: indexes apart in the high word, other files", Seam::kIndexesApartInHighWord, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path destination = c.same_file ? dir_ / "PACKAGE.VXP" : destination_;
    // The destination's reader keeps it from being replaced where the
    // system replaces no open file.
    const bool in_use = c.held && !c.same_file && !ReplacesOpenFiles();
    for (const bool existing : {true, false}) {
      if ((c.same_file || c.held) && !existing) continue;
      if (!c.same_file) fs::remove(destination);
      if (!c.same_file && existing) WriteFileBytes(destination, Text("older content"));
      {
        win32::FileHandle package_writer;
        win32::FileHandle destination_reader;
        if (c.held) {
          package_writer =
              OpenShared(source_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
          destination_reader = OpenShared(destination, GENERIC_READ, kShareAll);
          ASSERT_TRUE(package_writer && destination_reader);
        }
        const IdentitySeam seam(c.fault, {L"package.vxp", L"plain.bin"});
        EXPECT_EQ(Decrypt(source_, destination, key_), c.same_file ? kSame : in_use ? kInUse : "");
      }
      EXPECT_TRUE(ReadFileBytes(source_) == package) << "the package changed";
      if (!c.same_file) {
        EXPECT_EQ(ReadFileBytes(destination), in_use ? Text("older content") : content_);
      }
      EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
    }
  }
}

// Under Wine, a file on C: is also a file under Z:, which maps the Linux
// root; a hard link to it beside drive C: reports another volume serial. The
// answer comes before anything is decrypted (a package whose first frame is
// damaged would otherwise be answered as damaged), or, for a name that only
// leads to the package once decryption has begun, before the replacement.
TEST_F(PackageDecryptorTest, OneFileThroughTwoDrivesIsOneFile) {
  const std::optional<fs::path> package_through_z = test_support::ThroughDriveZ(source_);
  const std::optional<fs::path> beside_c = test_support::BesideDriveC(L"decryptor");
  if (!package_through_z || !beside_c) GTEST_SKIP() << "no Wine drive Z: to reach files through";
  const test_support::ScopedFolder outside(*beside_c);
  const fs::path link = outside / "link.vxp";
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), source_.c_str(), nullptr));
  std::vector<SealedFrame> damaged = frames_;
  damaged[0].header.tag[0] ^= 0x01;
  const struct {
    const char* name;
    fs::path source;
    fs::path destination;
  } cases[] = {
      {"C: read, a link beside C: written", source_, link},
      {"a link beside C: read, C: written", link, source_},
      {"C: read, Z: written", source_, *package_through_z},
      {"the \\\\?\\ form of the link", source_, L"\\\\?\\" + link.wstring()},
  };
  for (const Bytes& package : {PackageBytes(frames_), PackageBytes(damaged)}) {
    SCOPED_TRACE(package == PackageBytes(frames_) ? "a valid package" : "a damaged first frame");
    WriteFileBytes(source_, package);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Decrypt(c.source, c.destination, key_), kSame);
      EXPECT_TRUE(ReadFileBytes(source_) == package) << "the package changed";
    }
  }

  const fs::path later = outside / "later.vxp";
  WriteFileBytes(source_, PackageBytes(frames_));
  {
    const AfterFirstWrite link_meanwhile(
        [&] { EXPECT_TRUE(CreateHardLinkW(later.c_str(), source_.c_str(), nullptr)); });
    EXPECT_EQ(Decrypt(source_, later, key_), kSame);
  }
  EXPECT_TRUE(ReadFileBytes(source_) == PackageBytes(frames_)) << "the package changed";
  EXPECT_EQ(NamesIn(outside.path()), (std::vector<std::wstring>{L"later.vxp", L"link.vxp"}));
}

// Windows refuses to replace a read-only file; Wine, run by root, does not,
// so the call must look for itself, before it decrypts anything.
TEST_F(PackageDecryptorTest, ReadOnlyDestinationKeepsItsBytes) {
  const struct {
    const char* name;
    Bytes package;
  } cases[] = {
      {"frames", PackageBytes(frames_)},
      {"the signature alone", PackageBytes({})},
      {"a damaged first frame, refused before anything is decrypted",
       [&] {
         std::vector<SealedFrame> damaged = frames_;
         damaged[0].header.tag[0] ^= 0x01;
         return PackageBytes(damaged);
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(source_, c.package);
    WriteFileBytes(destination_, Text("older content"));
    ASSERT_TRUE(SetFileAttributesW(destination_.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Decrypt(source_, destination_, key_), kWriteFailed);
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    ASSERT_TRUE(SetFileAttributesW(destination_.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
}

// The look before decryption misses a destination that becomes the source
// later: here a hard link to the package, made once decryption has begun.
// The look before the replacement finds it, with 128-bit ids or without.
TEST_F(PackageDecryptorTest, DestinationLinkedToTheSourceMeanwhileIsRefused) {
  const Bytes package = ReadFileBytes(source_);
  for (const bool without_ids : {false, true}) {
    SCOPED_TRACE(without_ids ? "no 128-bit ids" : "128-bit ids");
    fs::remove(destination_);
    std::optional<IdentitySeam> identities;
    if (without_ids) {
      identities.emplace(IdentitySeam::kNoFileIdInfo,
                         std::vector<std::wstring>{L"package.vxp", L"plain.bin"});
    }
    {
      const AfterFirstWrite link([&] {
        EXPECT_TRUE(CreateHardLinkW(destination_.c_str(), source_.c_str(), nullptr));
      });
      EXPECT_EQ(Decrypt(source_, destination_, key_), kSame);
    }
    identities.reset();
    EXPECT_TRUE(ReadFileBytes(source_) == package) << "the package changed";
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }
}

// One file through a FUSE mirror of its folder shows every check another
// file: another device, another inode, and the sharing check keyed on them.
// Only its content tells, and a cheap look suffices: a file of the
// package's length with its last frame in place is taken for the package.
// A byte-for-byte copy stands in for the mirror here, as the checks see it.
TEST_F(PackageDecryptorTest, PackageSeenThroughANameThatHidesItIsKnownByItsEnd) {
  std::vector<SealedFrame> other_end = frames_;
  other_end.back() =
      Sealer(key_).Seal(Bytes(content_.end() - 1044, content_.end())).value();
  const struct {
    const char* name;
    Bytes at_destination;
    const char* message;
  } cases[] = {
      {"the package's bytes", PackageBytes(frames_), kSame},
      {"the package's length, another last frame", PackageBytes(other_end), ""},
      {"the package's last frame, one byte more", Concat({0x00}, PackageBytes(frames_)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(destination_, c.at_destination);
    EXPECT_EQ(Decrypt(source_, destination_, key_), c.message);
    EXPECT_TRUE(SameBytes(ReadFileBytes(destination_), *c.message ? c.at_destination : content_));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }
}

// A viewer that maps the new file (sharing deletion, as it must to open it)
// keeps it from being cut (error 1224) and delays its deletion: the plain
// bytes already written are overwritten with zeros instead. One that maps
// an earlier destination keeps it from being replaced at all.
TEST_F(PackageDecryptorTest, MappedFilesKeepNoPlainByte) {
  WriteFileBytes(source_, LargePackage(RandomBytes(2 * kMiB + 100), true));
  WriteFileBytes(destination_, Text("older content"));
  std::optional<fs::path> new_file;
  std::optional<test_support::MappedViewer> viewer;
  {
    const AfterFirstWrite map([&] {
      new_file = NewFileBeside(destination_);
      if (new_file) viewer.emplace(*new_file, kShareAll);
    });
    EXPECT_EQ(Decrypt(source_, destination_, key_), kDamaged);
  }
  ASSERT_TRUE(viewer && viewer->mapped());
  EXPECT_TRUE(HoldsOnlyZeros(viewer->bytes())) << "the viewer sees plain bytes";
  EXPECT_TRUE(HoldsOnlyZeros(ReadFileBytes(*new_file))) << "while the viewer holds it";
  viewer.reset();
  EXPECT_TRUE(HoldsOnlyZeros(ReadFileBytes(*new_file))) << "once the viewer has gone";
  EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
  fs::remove(*new_file);

  WriteFileBytes(source_, PackageBytes(frames_));
  viewer.emplace(destination_, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(viewer->mapped());
  EXPECT_EQ(Decrypt(source_, destination_, key_), kInUse);
  EXPECT_EQ(viewer->bytes(), Text("older content"));
  EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
  EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
}

TEST_F(PackageDecryptorTest, OutOfMemoryLeavesTheDestinationAlone) {
  const std::string long_path = Utf8(dir_.path()) + "\\" + std::string(1000000, 'a');
  const struct {
    const char* name;
    std::size_t limit;
    std::string source;
  } cases[] = {
      {"frame buffers", 65536, Utf8(source_)},
      {"the wide copy of a path", 1500000, long_path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(destination_, Text("older content"));
    {
      const test_support::ScopedAllocationLimit limit(c.limit);
      EXPECT_EQ(Decrypt(c.source, Utf8(destination_), key_), "Out of memory");
    }
    EXPECT_EQ(ReadFileBytes(destination_), Text("older content"));
    EXPECT_EQ(NamesIn(dir_.path()), NamesAfter(true));
  }

  // No single block is larger than the largest frame, whatever the package.
  WriteFileBytes(source_,
                 PackageBytes(package::SealPieces(key_, RandomBytes(kMiB + 5), {5, kMiB}).value()));
  const test_support::ScopedAllocationLimit limit(package::kMaxFrameSize);
  EXPECT_EQ(Decrypt(source_, destination_, key_), "");
}

}  // namespace
