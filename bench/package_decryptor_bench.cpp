// Measures DecryptPackageFile on a 1 GiB package of 1 MiB frames against its
// two limits, CNG decryption of the same frames in memory and a plain copy of
// the package file, and the peak memory of a decrypting process for a 1 GiB
// and a 16 MiB package. Its files live in bench_files/ beside bin/ and are
// deleted afterwards.
//
//   package_decryptor_bench.exe                      runs everything
//   package_decryptor_bench.exe --peak SOURCE DEST   decrypts once; the exit
//                                                    code is the peak working
//                                                    set in KiB
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "security/package_decryptor.h"
#include "security/package_format.h"
#include "tests/support/package_sealer.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::SealedFrame;

constexpr std::size_t kFrameLength = 1048576;
constexpr std::size_t kLargeFrames = 1024;  // 1 GiB
constexpr std::size_t kSmallFrames = 16;    // 16 MiB
constexpr int kRounds = 5;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void Require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

win32::FileHandle CreateNew(const fs::path& path) {
  win32::FileHandle file = win32::OwnFileHandle(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Require(static_cast<bool>(file), "cannot create a bench file");
  return file;
}

void WriteAll(HANDLE file, const Bytes& bytes) {
  DWORD count = 0;
  Require(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) && count == bytes.size(),
          "cannot write a bench file");
}

void WritePackage(const fs::path& path, const std::vector<SealedFrame>& frames, std::size_t count) {
  const win32::FileHandle file = CreateNew(path);
  WriteAll(file.get(), Bytes(security::PackageSignature.begin(), security::PackageSignature.end()));
  for (std::size_t i = 0; i < count; ++i) WriteAll(file.get(), test_support::FrameBytes(frames[i]));
  // On disk before timing starts, so that its write-back does not slow the
  // measurements down at random.
  Require(FlushFileBuffers(file.get()), "cannot flush a package");
}

// The I/O limit: the package copied through one reused 1 MiB buffer.
void CopyFileThroughBuffer(const fs::path& from, const fs::path& to) {
  const win32::FileHandle source = win32::OwnFileHandle(CreateFileW(
      from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  Require(static_cast<bool>(source), "cannot open the package");
  const win32::FileHandle destination = CreateNew(to);
  std::vector<std::uint8_t> buffer(kFrameLength);
  for (;;) {
    DWORD count = 0;
    Require(ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr),
            "cannot read the package");
    if (count == 0) break;
    DWORD written = 0;
    Require(WriteFile(destination.get(), buffer.data(), count, &written, nullptr) && written == count,
            "cannot write the copy");
  }
}

// The crypto limit: every frame opened from memory into one reused buffer.
void DecryptInMemory(const test_support::FrameSealer& sealer, const std::vector<SealedFrame>& frames) {
  std::vector<std::uint8_t> plain(kFrameLength);
  for (const SealedFrame& frame : frames) Require(sealer.Open(frame, plain), "a frame did not open");
  SecureZeroMemory(plain.data(), plain.size());
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// Runs this program on one package in a process of its own, so that nothing
// but the decryption counts towards its peak.
double PeakMiB(const fs::path& package, const fs::path& plain) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --peak \"" + package.wstring() + L"\" \"" +
                         plain.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  Require(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process),
          "cannot start the measuring process");
  const win32::FileHandle process_handle(process.hProcess);
  const win32::FileHandle thread_handle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD kib = 0;
  GetExitCodeProcess(process.hProcess, &kib);
  Require(kib > 1, "the measuring process failed");
  fs::remove(plain);
  return kib / 1024.0;
}

int MeasurePeak(const std::wstring& source, const std::wstring& destination) {
  try {
    security::DecryptPackageFile(Utf8(source), Utf8(destination), Bytes(32, 0));
  } catch (const security::PackageError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<int>(counters.PeakWorkingSetSize / 1024);
}

void Report(const char* what, const std::vector<double>& seconds, double bytes) {
  std::printf("%-42s %6.3f s %6.0f MB/s   %6.3f s %6.0f MB/s\n", what, Best(seconds), bytes / Best(seconds) / 1e6,
              Median(seconds), bytes / Median(seconds) / 1e6);
}

// Gigabytes of files are not left behind, whatever happens.
class BenchFolder {
 public:
  BenchFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    path_ = fs::path(self).parent_path().parent_path() / "bench_files";
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int RunAll() {
  const BenchFolder folder;
  const fs::path& dir = folder.path();
  const fs::path large = dir / "large.vxp";
  const fs::path small = dir / "small.vxp";
  const fs::path plain = dir / "plain.bin";
  const fs::path copy = dir / "copy.vxp";

  // The peak measurement uses a key of zeros, so the packages are sealed with it.
  const Bytes key(32, 0);
  std::printf("sealing a %zu MiB package of 1 MiB frames...\n", kLargeFrames);
  const test_support::FrameSealer sealer(key);
  const Bytes piece = test_support::RandomBytes(kFrameLength);
  std::vector<SealedFrame> frames;
  for (std::size_t i = 0; i < kLargeFrames; ++i) frames.push_back(sealer.Seal(piece));
  WritePackage(large, frames, kLargeFrames);
  WritePackage(small, frames, kSmallFrames);

  std::vector<double> decrypt;
  std::vector<double> crypto;
  std::vector<double> io;
  for (int round = 0; round < kRounds; ++round) {
    io.push_back(Seconds([&] { CopyFileThroughBuffer(large, copy); }));
    fs::remove(copy);
    decrypt.push_back(Seconds([&] { security::DecryptPackageFile(Utf8(large), Utf8(plain), key); }));
    Require(fs::file_size(plain) == kLargeFrames * kFrameLength, "the plain file has the wrong size");
    fs::remove(plain);
    crypto.push_back(Seconds([&] { DecryptInMemory(sealer, frames); }));
    std::printf("round %d: decrypt %.3f s, crypto %.3f s, copy %.3f s\n", round + 1, decrypt.back(), crypto.back(),
                io.back());
  }
  frames.clear();
  frames.shrink_to_fit();

  // Writing a gigabyte here now and then stalls in the kernel for a second or
  // two, whoever writes it, so the best round is the figure to compare.
  const double package_bytes = static_cast<double>(fs::file_size(large));
  std::printf("\n%-42s %17s   %17s\n", "1 GiB package (MB = 10^6 bytes)", "best round", "median round");
  Report("DecryptPackageFile", decrypt, package_bytes);
  Report("CNG decryption of the frames in memory", crypto, package_bytes);
  Report("copy of the package, reused 1 MiB buffer", io, package_bytes);
  std::printf("decryption / (crypto + copy): best %.2f, median %.2f  (target <= 1.15)\n",
              Best(decrypt) / (Best(crypto) + Best(io)), Median(decrypt) / (Median(crypto) + Median(io)));

  const double peak_small = PeakMiB(small, plain);
  const double peak_large = PeakMiB(large, plain);
  std::printf("\npeak working set of a decrypting process:\n");
  std::printf("  16 MiB package: %8.1f MiB\n", peak_small);
  std::printf("  1 GiB package:  %8.1f MiB\n", peak_large);
  std::printf("  difference:     %8.1f MiB  (target <= 4)\n", peak_large - peak_small);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    if (argc == 4 && std::wstring(argv[1]) == L"--peak") return MeasurePeak(argv[2], argv[3]);
    return RunAll();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
