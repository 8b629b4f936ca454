// Measures DecryptPackageFile against its two limits, CNG decryption of the
// same frames in memory and a copy of the package file flushed to the disk
// (the decryptor flushes its plain file before it takes the destination's
// name): on a 1 GiB package of 1 MiB frames, and on 128 MiB packages of
// 1 MiB, 64 KiB, 4 KiB and 512-byte frames. Then the peak memory of a
// decrypting process for a 16 MiB and a 1 GiB package. Its files live in
// bench_files/ beside bin/ and are deleted afterwards. bench/README.md says
// how the rounds are taken and judged.
//
//   package_decryptor_bench.exe [--json PATH]        runs everything; PATH
//                                                    gets the figures as JSON
//   package_decryptor_bench.exe --peak SOURCE DEST   decrypts once; the exit
//                                                    code is the peak working
//                                                    set in KiB
//
// Each target gets a line starting with PASS or FAIL. The exit code is not 0
// only when a measurement could not be made.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "security/package/package_decryptor.h"
#include "security/package/package_format.h"
#include "security/package/package_sealer.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "win32/random.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

namespace fs = std::filesystem;
using package::Bytes;
using package::SealedFrame;

// Seals random content into frames, writes them out as packages and times three jobs on each:
// copying the file, decrypting it to disk and opening the same frames in memory. RunAll builds the
// packages, gets a Run from Measure for each and two Peak figures from MeasurePeak, which starts
// this program again with --peak and reads the result from its exit code. The tables, verdicts and
// JSON come last and work only on those collected figures. A failed step throws through Require,
// and wmain turns that into exit code 1.
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr std::size_t kGiB = 1024 * kMiB;
constexpr std::size_t kCopyBuffer = kMiB;

constexpr std::size_t kFrameSizes[] = {kMiB, 64 * kKiB, 4 * kKiB, 512};
constexpr std::size_t kFrameSizePackage = 128 * kMiB;
// Every run takes at least kMinRounds; where rounds are short it goes on
// until it has spent kRunSeconds, so that each run sees about as much of a
// shared machine's ups and downs before its best round is taken.
constexpr std::size_t kMinRounds = 7;
constexpr std::size_t kMaxRounds = 25;
constexpr double kRunSeconds = 15;
// Upper limits for Run::Ratio. 1.15 lets decryption take 15% longer than crypto and copy together.
constexpr double kLargeTarget = 1.15;
constexpr double kFrameSizeTarget = 1.3;

// Must be a whole number of MiB, since this package is cut from the large one's 1 MiB frames: 16
// of them.
constexpr std::size_t kPeakSmallPackage = 16 * kMiB;
// The content grows from 16 MiB to 1 GiB between the two peaks, so a decryptor that held a whole
// package in memory would miss this by far.
constexpr double kPeakGrowthTarget = 4.0 * kMiB;

// Progress and results go out at once, for whoever reads the output as it comes.
void Say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

// The bench's own paths, valid UTF-16.
std::string Utf8(const fs::path& path) { return win32::ToUtf8(path.native()).value(); }

// Takes the largest unit that divides the size exactly, so no name is rounded: 65536 gives "64
// KiB", but 1536 gives "1536 B".
std::string SizeName(std::size_t bytes) {
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " B";
}

// Unlike assert, this is active in every build, so calls with effects such as WriteFile may stand
// inside the condition.
void Require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

// Despite the name, an existing file is emptied and reused. Share mode 0 keeps others from opening
// the file until the handle closes, so a package can be read only after WritePackage has returned.
win32::FileHandle CreateNew(const fs::path& path) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  Require(static_cast<bool>(file), "cannot create a bench file");
  return file;
}

// A short write counts as a failure. The length goes to WriteFile as a DWORD, so one call must
// stay below 4 GiB; the callers pass the signature or a single frame.
void WriteAll(HANDLE file, const Bytes& bytes) {
  DWORD count = 0;
  Require(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
              count == bytes.size(),
          "cannot write a bench file");
}

// Writes the signature and then the first `count` frames, which must not exceed frames.size().
// That lets a small package be a prefix of a larger one without sealing anything again.
void WritePackage(const fs::path& path, const std::vector<SealedFrame>& frames, std::size_t count) {
  const win32::FileHandle file = CreateNew(path);
  WriteAll(file.get(), Bytes(package::kPackageSignature.begin(), package::kPackageSignature.end()));
  for (std::size_t i = 0; i < count; ++i) WriteAll(file.get(), package::FrameBytes(frames[i]));
  // On disk before timing starts, so that its write-back does not slow the
  // measurements down at random.
  Require(FlushFileBuffers(file.get()), "cannot flush a package");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return SecondsSince(start);
}

// The I/O limit: the package copied through one reused 1 MiB buffer, then
// flushed to the disk. Gives the copy's seconds and the flush's, in turn.
std::pair<double, double> CopyAndFlush(const fs::path& from, const fs::path& to) {
  const auto start = std::chrono::steady_clock::now();
  const win32::FileHandle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  Require(static_cast<bool>(source), "cannot open the package");
  const win32::FileHandle destination = CreateNew(to);
  std::vector<std::uint8_t> buffer(kCopyBuffer);
  for (;;) {
    DWORD count = 0;
    Require(
        ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr),
        "cannot read the package");
    if (count == 0) break;
    DWORD written = 0;
    Require(
        WriteFile(destination.get(), buffer.data(), count, &written, nullptr) && written == count,
        "cannot write the copy");
  }
  const double copy = SecondsSince(start);
  return {copy,
          Seconds([&] { Require(FlushFileBuffers(destination.get()), "cannot flush the copy"); })};
}

// The crypto limit: every frame opened from memory into one reused buffer.
void DecryptInMemory(const package::FrameSealer& sealer, const std::vector<SealedFrame>& frames) {
  std::vector<std::uint8_t> plain(package::kMaxFrameLength);
  for (const SealedFrame& frame : frames) {
    Require(sealer.Open(frame, std::span(plain).first(frame.ciphertext.size())) ==
                package::Outcome::kSucceeded,
            "a frame did not open");
  }
  SecureZeroMemory(plain.data(), plain.size());
}

// One round's seconds: the decryption and its limits.
struct Times {
  double decrypt = 0;
  double crypto = 0;
  double copy = 0;   // the copy's reads and writes, which leave its bytes in the page cache
  double flush = 0;  // the copy's flush to the disk, right after them
  double CopyAndFlush() const { return copy + flush; }
  double Limit() const { return crypto + CopyAndFlush(); }
};

// One figure of each kind over a run's rounds, each from its own round: the
// best of each, say.
struct Figures {
  double decrypt = 0;
  double crypto = 0;
  double copy = 0;
  double copy_and_flush = 0;
};

// Where a run's values lie, from the lowest to the highest; between the
// quarter and the three quarters lies the middle half of them.
struct Spread {
  double lowest = 0;
  double quarter = 0;
  double median = 0;
  double three_quarters = 0;
  double highest = 0;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t count = values.size();
  return {values.front(), values[count / 4], values[count / 2], values[count - 1 - count / 4],
          values.back()};
}

// Rounded once, to the hundredths that are printed, judged and written: the
// phase and the summary show one figure.
double Hundredths(double value) { return std::round(value * 100) / 100; }

// One package size and frame size, measured in rounds.
struct Run {
  // Content only, without signature or frame overhead; Measure compares the decrypted file's size
  // with it.
  std::size_t package_bytes = 0;
  std::size_t frame_bytes = 0;
  // The package's size on disk. ReportRun divides it by the time of all three jobs, so their MB/s
  // can be compared directly.
  std::uint64_t file_bytes = 0;
  double target = 0;
  std::vector<Times> rounds;

  Figures Pick(double Spread::*reading) const {
    auto each = [&](auto of) {
      std::vector<double> values;
      for (const Times& round : rounds) values.push_back(of(round));
      return SpreadOf(std::move(values)).*reading;
    };
    return {each([](const Times& t) { return t.decrypt; }),
            each([](const Times& t) { return t.crypto; }),
            each([](const Times& t) { return t.copy; }),
            each([](const Times& t) { return t.CopyAndFlush(); })};
  }
  Figures Best() const { return Pick(&Spread::lowest); }
  Figures Median() const { return Pick(&Spread::median); }
  Figures Slowest() const { return Pick(&Spread::highest); }

  // The verdict's: the flush belongs to the decryptor's job, so it belongs
  // to the copy limit too.
  double Ratio() const {
    const Figures best = Best();
    return Hundredths(best.decrypt / (best.crypto + best.copy_and_flush));
  }
  // Over a copy left in the page cache: beside Ratio, what the flush costs
  // on this disk.
  double RatioToUnflushedCopy() const {
    const Figures best = Best();
    return Hundredths(best.decrypt / (best.crypto + best.copy));
  }
  // Each round's decryption over that round's own limits: how far apart
  // the rounds were.
  Spread RoundRatios() const {
    std::vector<double> ratios;
    for (const Times& round : rounds) ratios.push_back(Hundredths(round.decrypt / round.Limit()));
    return SpreadOf(std::move(ratios));
  }
  [[nodiscard]] bool Passes() const { return Ratio() <= target; }
  std::string Name() const {
    return SizeName(package_bytes) + " package, " + SizeName(frame_bytes) + " frames";
  }
};

struct Peak {
  std::size_t package_bytes;
  double peak_bytes;
};

// The smallest package's peak must be added first and the largest last, since Growth subtracts
// front from back. Peaks of 20 and 21.5 MiB give a growth of 1.5 MiB, which passes. Both functions
// need a non-empty list.
struct Memory {
  std::vector<Peak> peaks;
  double Growth() const { return peaks.back().peak_bytes - peaks.front().peak_bytes; }
  [[nodiscard]] bool Passes() const { return Growth() <= kPeakGrowthTarget; }
};

// The peak measurement uses a key of zeros, so every package is sealed with it.
const Bytes kKey(package::kPackageKeySize, 0);

// `package_bytes` of content in frames of `frame_bytes`, all carrying one
// random piece under fresh nonces.
std::vector<SealedFrame> SealFrames(const package::FrameSealer& sealer, std::size_t package_bytes,
                                    std::size_t frame_bytes) {
  Say("sealing a %s package of %s frames...\n", SizeName(package_bytes).c_str(),
      SizeName(frame_bytes).c_str());
  Bytes piece(frame_bytes);
  Require(win32::FillRandom(piece), "no random bytes");
  std::vector<SealedFrame> frames;
  frames.reserve(package_bytes / frame_bytes);
  for (std::size_t i = 0; i < package_bytes / frame_bytes; ++i) {
    std::optional<SealedFrame> frame = sealer.Seal(piece);
    Require(frame.has_value(), "a frame could not be sealed");
    frames.push_back(std::move(*frame));
  }
  return frames;
}

Run Measure(const test_support::ScopedFolder& folder, const package::FrameSealer& sealer,
            const std::vector<SealedFrame>& frames, const fs::path& package,
            std::size_t frame_bytes, double target) {
  const fs::path plain = folder / "plain.bin";
  const fs::path copy = folder / "copy.vxp";
  const std::string package_name = Utf8(package);
  const std::string plain_name = Utf8(plain);
  Run run{frames.size() * frame_bytes, frame_bytes, fs::file_size(package), target, {}};
  Times times;
  const std::function<void()> steps[] = {
      [&] {
        std::tie(times.copy, times.flush) = CopyAndFlush(package, copy);
        fs::remove(copy);
      },
      [&] {
        times.decrypt =
            Seconds([&] { package::DecryptPackageFile(package_name, plain_name, kKey); });
        Require(fs::file_size(plain) == run.package_bytes, "the plain file has the wrong size");
        fs::remove(plain);
      },
      [&] { times.crypto = Seconds([&] { DecryptInMemory(sealer, frames); }); },
  };
  Say("%s: %zu rounds or more, up to %zu while the run is under %.0f s...\n", run.Name().c_str(),
      kMinRounds, kMaxRounds, kRunSeconds);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t round = 0;
       round < kMinRounds || (round < kMaxRounds && SecondsSince(start) < kRunSeconds); ++round) {
    times = {};
    // Each round takes the steps in another order, so that none always
    // follows the same one: the blocks of a removed file, say, are freed
    // while the next step runs.
    for (std::size_t step = 0; step < std::size(steps); ++step)
      steps[(round + step) % std::size(steps)]();
    Say("  round %2zu: decrypt %.3f s, crypto %.3f s, copy %.3f s + flush %.3f s; ratio %.2f\n",
        round + 1, times.decrypt, times.crypto, times.copy, times.flush,
        Hundredths(times.decrypt / times.Limit()));
    run.rounds.push_back(times);
  }
  return run;
}

// Runs this program on one package in a process of its own, so that nothing
// but the decryption counts towards its peak.
Peak MeasurePeak(const fs::path& package, std::size_t package_bytes, const fs::path& plain) {
  Say("peak memory: decrypting the %s package in a process of its own...\n",
      SizeName(package_bytes).c_str());
  const test_support::ChildResult child =
      test_support::RunChild(test_support::ExecutablePath(),
                             {.arguments = {L"--peak", package, plain}, .timeout_ms = INFINITE});
  const DWORD kib = child.exit_code;
  // PeakChild and wmain return 1 on failure, and 0 would mean that no peak was read. No real
  // process peaks at 1 KiB or less, so these codes cannot be mistaken for a measurement.
  Require(kib > 1 && kib != static_cast<DWORD>(-1), "the measuring process failed");
  fs::remove(plain);
  // The double factor avoids 32-bit overflow: a peak of 4 GiB is 4,194,304 KiB, and times 1024
  // that no longer fits a DWORD.
  return {package_bytes, kib * 1024.0};
}

// The exit code carries the result, in KiB because a byte count of 2 GiB or more would not fit an
// int. Exceptions other than PackageError reach wmain, which returns 1 as well.
int PeakChild(const std::wstring& source, const std::wstring& destination) {
  try {
    package::DecryptPackageFile(Utf8(source), Utf8(destination), kKey);
  } catch (const package::PackageError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // Zeroed first, so if the query fails the exit code is 0, which MeasurePeak rejects. The peak
  // covers the process's whole life, so reading it after the decryption is early enough.
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<int>(counters.PeakWorkingSetSize / 1024);
}

void ReportRun(const Run& run) {
  const Figures picked[] = {run.Best(), run.Median(), run.Slowest()};
  const double bytes = static_cast<double>(run.file_bytes);
  const std::string title =
      run.Name() + ", " + std::to_string(run.rounds.size()) + " rounds (MB = 10^6 B)";
  Say("\n%-44s %18s   %18s   %18s\n", title.c_str(), "best round", "median round", "slowest round");
  auto line = [&](const char* what, double Figures::*member) {
    Say("%-44s", what);
    for (const Figures& figures : picked) {
      const double seconds = figures.*member;
      Say(" %7.3f s %5.0f MB/s%s", seconds, bytes / seconds / 1e6,
          &figures == &picked[std::size(picked) - 1] ? "\n" : "  ");
    }
  };
  line("DecryptPackageFile", &Figures::decrypt);
  line("CNG decryption of the frames in memory", &Figures::crypto);
  line("copy of the package, flushed to the disk", &Figures::copy_and_flush);
  line("the same copy without its flush", &Figures::copy);
}

std::string RoundRatiosText(const Run& run) {
  const Spread ratios = run.RoundRatios();
  char text[128];
  std::snprintf(text, sizeof(text),
                "%zu rounds' own ratios: median %.2f, middle half %.2f to %.2f, all %.2f to %.2f",
                run.rounds.size(), ratios.median, ratios.quarter, ratios.three_quarters,
                ratios.lowest, ratios.highest);
  return text;
}

void Verdicts(const std::vector<Run>& runs, const Memory& memory) {
  Say("\nratio = best decrypt / (best crypto + best flushed copy), each its own best round: the "
      "decryptor flushes its plain file before the file takes the destination's name, so the "
      "copy limit is flushed too. A round's own ratio is its decrypt over its own limits: how "
      "far apart they lie says how far apart the rounds were. A ratio may fall a little below "
      "1: the decryptor opens each frame while its read still has it in the cache, and the "
      "crypto limit reads every frame cold from memory\n");
  for (const Run& run : runs) {
    const Figures best = run.Best();
    Say("%s %-32s ratio %.2f (decrypt %.3f s, crypto %.3f s, flushed copy %.3f s; target <= "
        "%.2f)\n     %.2f over a copy without its flush; %s\n",
        run.Passes() ? "PASS" : "FAIL", run.Name().c_str(), run.Ratio(), best.decrypt, best.crypto,
        best.copy_and_flush, run.target, run.RatioToUnflushedCopy(), RoundRatiosText(run).c_str());
  }
  Say("%s peak working set: %.1f MiB for %s, %.1f MiB for %s, growth %.1f MiB (target <= %.0f "
      "MiB)\n",
      memory.Passes() ? "PASS" : "FAIL", memory.peaks.front().peak_bytes / kMiB,
      SizeName(memory.peaks.front().package_bytes).c_str(), memory.peaks.back().peak_bytes / kMiB,
      SizeName(memory.peaks.back().package_bytes).c_str(), memory.Growth() / kMiB,
      kPeakGrowthTarget / kMiB);
}

// {"name": value, ...}, each value with `decimals` digits after the point.
std::string JsonObject(std::initializer_list<std::pair<const char*, double>> members,
                       int decimals) {
  std::string json;
  for (const auto& [name, value] : members) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    json += (json.empty() ? "{\"" : ", \"") + std::string(name) + "\": " + text;
  }
  return json + "}";
}

std::string Json(const Times& times) {
  return JsonObject({{"decrypt_s", times.decrypt},
                     {"crypto_s", times.crypto},
                     {"copy_s", times.copy},
                     {"flush_s", times.flush}},
                    6);
}

std::string Json(const Figures& figures) {
  return JsonObject({{"decrypt_s", figures.decrypt},
                     {"crypto_s", figures.crypto},
                     {"copy_s", figures.copy},
                     {"copy_and_flush_s", figures.copy_and_flush}},
                    6);
}

// Ratios, in the hundredths they are judged in.
std::string Json(const Spread& ratios) {
  return JsonObject({{"lowest", ratios.lowest},
                     {"quarter", ratios.quarter},
                     {"median", ratios.median},
                     {"three_quarters", ratios.three_quarters},
                     {"highest", ratios.highest}},
                    2);
}

void WriteJson(const fs::path& path, const std::vector<Run>& runs, const Memory& memory) {
  std::string json = "{\"runs\": [";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    json += i ? ",\n  " : "\n  ";
    json += "{\"package_bytes\": " + std::to_string(run.package_bytes) +
            ", \"frame_bytes\": " + std::to_string(run.frame_bytes) + ", \"rounds\": [";
    for (std::size_t r = 0; r < run.rounds.size(); ++r)
      json += (r ? ", " : "") + Json(run.rounds[r]);
    json += "],\n   \"best\": " + Json(run.Best()) + ", \"median\": " + Json(run.Median()) +
            ", \"slowest\": " + Json(run.Slowest()) +
            ",\n   \"round_ratios\": " + Json(run.RoundRatios());
    char verdict[160];
    std::snprintf(verdict, sizeof(verdict),
                  ", \"ratio\": %.2f, \"ratio_to_unflushed_copy\": %.2f, \"target\": %.2f, "
                  "\"pass\": %s}",
                  run.Ratio(), run.RatioToUnflushedCopy(), run.target,
                  run.Passes() ? "true" : "false");
    json += verdict;
  }
  json += "],\n \"memory\": {\"peaks\": [";
  for (std::size_t i = 0; i < memory.peaks.size(); ++i) {
    json += (i ? ", " : "") + std::string("{\"package_bytes\": ") +
            std::to_string(memory.peaks[i].package_bytes) + ", \"peak_bytes\": " +
            std::to_string(static_cast<std::uint64_t>(memory.peaks[i].peak_bytes)) + "}";
  }
  json += "],\n            \"growth_bytes\": " +
          std::to_string(static_cast<std::int64_t>(memory.Growth())) +
          ", \"target_bytes\": " + std::to_string(static_cast<std::uint64_t>(kPeakGrowthTarget)) +
          ", \"pass\": " + (memory.Passes() ? "true" : "false") + "}}\n";
  test_support::WriteFileText(path, json);
}

int RunAll(const std::optional<fs::path>& json) {
  // Gigabytes of files are not left behind, whatever happens.
  const test_support::ScopedFolder folder(
      test_support::ExecutablePath().parent_path().parent_path() / "bench_files");
  package::FrameSealer sealer;
  Require(sealer.Start(kKey) == package::Outcome::kSucceeded, "no AES key for sealing");
  std::vector<Run> runs;
  Memory memory;
  {
    const fs::path large = folder / "large.vxp";
    const fs::path small = folder / "small.vxp";
    const std::vector<SealedFrame> frames = SealFrames(sealer, kGiB, kMiB);
    WritePackage(large, frames, frames.size());
    WritePackage(small, frames, kPeakSmallPackage / kMiB);
    runs.push_back(Measure(folder, sealer, frames, large, kMiB, kLargeTarget));
    memory.peaks.push_back(MeasurePeak(small, kPeakSmallPackage, folder / "plain.bin"));
    memory.peaks.push_back(MeasurePeak(large, kGiB, folder / "plain.bin"));
    fs::remove(large);
  }
  for (std::size_t frame_bytes : kFrameSizes) {
    const fs::path package = folder / "frames.vxp";
    const std::vector<SealedFrame> frames = SealFrames(sealer, kFrameSizePackage, frame_bytes);
    WritePackage(package, frames, frames.size());
    runs.push_back(Measure(folder, sealer, frames, package, frame_bytes, kFrameSizeTarget));
    fs::remove(package);
  }

  for (const Run& run : runs) ReportRun(run);
  Verdicts(runs, memory);
  if (json) WriteJson(*json, runs, memory);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    // In this mode the returned value is a size and not a status, so nothing may alter it on the
    // way out.
    if (arguments.size() == 3 && arguments[0] == L"--peak")
      return PeakChild(arguments[1], arguments[2]);
    if (arguments.empty()) return RunAll(std::nullopt);
    if (arguments.size() == 2 && arguments[0] == L"--json") return RunAll(fs::path(arguments[1]));
    std::fprintf(stderr, "usage: package_decryptor_bench [--json PATH] | --peak SOURCE DEST\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
