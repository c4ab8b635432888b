// Reads thousands of damaged copies of sound slice files, each as a one-slice stack in a child
// process with a time and a memory limit, and counts how each read ended. A developer's tool, far
// too slow for the test suite: run it through scripts/fuzz-slices, under the sanitizers.
//
// A reader must refuse a damaged file with a reason, or read it whole and true. What else happens
// is counted by format, and each such file is kept, with how it ended, to be made into a test.
// Half of the mutants are damaged at random; the others by a mutation that knows the format's
// structure (fuzz_slices.h), some of which make a sound file of the seed's picture, which must
// then be read as the seed is.

#include "fuzz_slices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/runtime/printing.h"
#include "common/runtime/zemerror.h"
#include "image/zemimage3d.h"

namespace zem::fuzz {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator(file), {}};
}

void save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

const Format* const formats[] = {&pngFormat, &tiffFormat,    &jpegFormat, &bmpFormat, &pnmFormat,
                                 &slcFormat, &geSignaFormat, &hdrFormat,  &mhaFormat, &mhdFormat};

// ---- The mutants.

struct Mutant {
  std::string format, seed, mutation;
  int index;
  std::vector<File> files;
  std::size_t damaged;  // which of them, for damage at random
  /// What a sound reader may make of it, and if that is not anything, why.
  Expect expect = Expect::anything;
  std::string why;
};

/// The name of the row of a table of mutations: damage at random twice is one row.
std::string rowOf(const Mutant& mutant) {
  return mutant.mutation.find('+') == std::string::npos ? mutant.mutation : "two at random";
}

struct Options {
  std::vector<std::string> formats, kinds;
  int mutants = 2000, jobs = 3;
  unsigned seed = 1, seconds = 20;
  std::string out = "fuzz-slices";

  bool chosen(std::string_view kind) const {
    return kinds.empty() || std::ranges::count(kinds, kind) > 0;
  }
};

/// Damage at random: one mutation, or now and then two.
void damageAtRandom(Random& random, const Options& options, Mutant& mutant) {
  std::vector<const ByteMutation*> chosen;
  for (const ByteMutation& mutation : byteMutations()) {
    if (options.chosen(mutation.name) &&
        (!mutation.textOnly || mutant.files[mutant.damaged].text)) {
      chosen.push_back(&mutation);
    }
  }
  std::string& bytes = mutant.files[mutant.damaged].bytes;
  for (int n = random.below(4) ? 1 : 2; n > 0 && !bytes.empty() && !chosen.empty(); --n) {
    const ByteMutation& mutation = *random.pick(chosen);
    mutation.apply(random, bytes);
    mutant.mutation += (mutant.mutation.empty() ? "" : "+") + std::string(mutation.name);
  }
}

/// Damage by a mutation that knows the format, to the first seed that has what it works on, from
/// one picked at random. False if none of the chosen mutations works on any seed.
bool damageByStructure(Random& random, const Format& format, std::span<const Seed> seeds,
                       const Options& options, Mutant& mutant) {
  std::vector<const Kind*> kinds;
  for (const std::span<const Kind> table : {sharedKinds(), format.structure.own}) {
    for (const Kind& kind : table) {
      if (options.chosen(kind.name)) kinds.push_back(&kind);
    }
  }
  while (!kinds.empty()) {
    const std::size_t k = random.below(kinds.size()), first = random.below(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const Seed& seed = seeds[(first + i) % seeds.size()];
      std::vector<File> files = seed.files;
      if (!kinds[k]->apply(random, format.structure, files)) continue;
      mutant.seed = seed.name;
      mutant.mutation = kinds[k]->name;
      mutant.files = std::move(files);
      mutant.expect = kinds[k]->expect;
      mutant.why = mutant.expect == Expect::seeds ? "a sound file of the seed's picture"
                                                  : "damage that a reader must see";
      return true;
    }
    kinds.erase(kinds.begin() + k);
  }
  return false;
}

/// A mutant of one of the seeds of its format, the same for the same (seed, format, index).
Mutant mutantOf(const Format& format, std::span<const Seed> seeds, const Options& options,
                int index) {
  std::uint64_t name = 14695981039346656037U;  // FNV-1a
  for (const char c : std::string_view(format.name))
    name = (name ^ std::uint8_t(c)) * 1099511628211U;
  Random random{std::mt19937_64(name ^ std::uint64_t(options.seed) << 32 ^ std::uint64_t(index))};
  Mutant mutant{format.name, "", "", index, {}, 0, Expect::anything, ""};
  const bool anyAtRandom = std::ranges::any_of(
      byteMutations(), [&](const ByteMutation& m) { return options.chosen(m.name); });
  const bool structured = (!anyAtRandom || random.below(2) == 0) &&
                          damageByStructure(random, format, seeds, options, mutant);
  if (!structured) {
    const Seed& from = random.pick(seeds);
    mutant.seed = from.name;
    mutant.files = from.files;
    mutant.damaged = random.below(from.files.size());
    damageAtRandom(random, options, mutant);
  }
  const Seed& from = *std::ranges::find(seeds, mutant.seed, &Seed::name);
  for (std::size_t i = 0; i < from.files.size(); ++i) {
    const std::string &sound = from.files[i].bytes, &bytes = mutant.files[i].bytes;
    if (bytes.size() < sound.size() && sound.starts_with(bytes)) {
      mutant.expect = Expect::noOther, mutant.why = "cut short";
    }
  }
  if (structured) return mutant;
  // What changed is what lies between the bytes that it shares with the seed at each end.
  const std::string &sound = from.files[mutant.damaged].bytes,
                    &bytes = mutant.files[mutant.damaged].bytes;
  const std::size_t shortest = std::min(sound.size(), bytes.size());
  const std::size_t head = std::ranges::mismatch(sound, bytes).in1 - sound.begin();
  const std::size_t tail = std::min<std::size_t>(
      shortest - head,
      std::ranges::mismatch(sound.rbegin(), sound.rend(), bytes.rbegin(), bytes.rend()).in1 -
          sound.rbegin());
  const auto [first, last] = from.files[mutant.damaged].checked;
  if (mutant.expect == Expect::anything && first < last && head >= first &&
      sound.size() - tail <= last) {
    mutant.expect = Expect::noOther, mutant.why = "damaged where a checksum guards it";
  }
  // The CRCs mended, most of the time, so that the damage reaches the pixels.
  if (format.structure.mend && random.below(4)) format.structure.mend(mutant.files);
  return mutant;
}

// ---- Each mutant in a child.

enum class Ending { refused, same, other, suspect, complained, crashed, outOfTime, outOfMemory };
constexpr const char* endingNames[] = {"refused",    "same",    "other",       "suspect",
                                       "complained", "crashed", "out-of-time", "out-of-memory"};
constexpr int endings = std::size(endingNames);
using Counts = std::array<int, endings>;

struct Expected {
  ICoord3D size;
  std::vector<unsigned char> pixels;
};

/// The child's limit on memory it may write to: 100 MB over what it had when it was made.
constexpr long extraBytes = 100L << 20;

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

/// The size of what was read, and, if it is the seed's, how many pixels differ and the first, from
/// the top left.
std::string differences(const ZEMImage3D& image, const Expected& expected) {
  const ICoord3D size = image.sizeInPixels();
  const std::string text = concat(size[0], " x ", size[1], " x ", size[2], " pixels");
  if (size != expected.size) return text;
  const auto rgb = [](std::span<const unsigned char> p) {
    return concat(int(p[0]), " ", int(p[1]), " ", int(p[2]));
  };
  const std::span<const unsigned char> read = image.getPixels(), seed = expected.pixels;
  std::size_t differ = 0;
  std::string first;
  for (int z = 0; z < size[2]; ++z) {
    for (int y = size[1] - 1; y >= 0; --y) {  // the rows are kept from the bottom up
      for (int x = 0; x < size[0]; ++x) {
        const std::size_t at = 3 * ((std::size_t(z) * size[1] + y) * size[0] + x);
        if (std::ranges::equal(read.subspan(at, 3), seed.subspan(at, 3))) continue;
        if (differ++ == 0) {
          first = concat(" the first at (", x, ", ", size[1] - 1 - y,
                         "): ", rgb(read.subspan(at, 3)), " for ", rgb(seed.subspan(at, 3)));
        }
      }
    }
  }
  return concat(text, "; ", differ, " of ", read.size() / 3, " differ,", first);
}

/// Reads the file in this child, writes how it ended to `result`, and ends.
[[noreturn]] void readHere(const std::string& path, const Expected& expected,
                           const std::string& folder, unsigned seconds) {
  // The resident memory that the child shares with its parent, which grows as the parent runs.
  std::ofstream(folder + "start") << statusKiB("VmRSS:");
  const int errors = open((folder + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(errors, STDERR_FILENO);
  alarm(seconds);
  const rlim_t limit = (statusKiB("VmData:") << 10) + extraBytes;
  const rlimit memory{limit, limit};
  setrlimit(RLIMIT_DATA, &memory);
  std::string ending;
  try {
    const ZEMImage3D image("fuzz", std::vector{path}, {-1, -1, -1});
    const auto pixels = image.getPixels();
    ending = image.sizeInPixels() == expected.size && std::ranges::equal(pixels, expected.pixels)
                 ? "same"
                 : "other\n" + differences(image, expected);
  } catch (const ErrError& error) {
    ending = "refused\n" + error.summary();
  } catch (const std::exception& error) {
    ending = concat("escaped\n", typeid(error).name(), ": ", error.what());
  }
  std::ofstream(folder + "result") << ending;
  _exit(0);
}

struct Outcome {
  Ending ending;
  std::string detail;  // the reason of a refusal, or what went wrong
  long peakKiB;        // over what a child that reads a seed takes for it
  double seconds;      // of the processor's time, in the child
};

bool mentions(const std::string& text, std::initializer_list<const char*> words) {
  return std::ranges::any_of(words, [&](const char* word) { return text.find(word) != text.npos; });
}

/// The first line of the text that mentions one of the words.
std::string lineMentioning(const std::string& text, std::initializer_list<const char*> words) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (mentions(line, words)) return line;
    at = end + 1;
  }
  return "";
}

Outcome classify(const Mutant& mutant, int status, long peakKiB, double seconds,
                 const std::string& result, const std::string& complaints) {
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  const auto outcome = [&](Ending ending, std::string detail) {
    return Outcome{ending, std::move(detail), peakKiB, seconds};
  };
  const bool sanitizer =
      mentions(complaints, {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                            "UndefinedBehaviorSanitizer"});
  const std::string kind = firstLine(result),
                    detail = result.substr(std::min(result.size(), kind.size() + 1));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return outcome(Ending::outOfTime, "");
  // The last is the sanitizer's own allocation, which fails where the limit is reached.
  const auto memoryWords = {"out of memory", "allocation-size-too-big",
                            "exceeds maximum supported size", "ERROR: Failed to mmap"};
  if (peakKiB > extraBytes >> 10 || mentions(complaints, memoryWords)) {
    return outcome(Ending::outOfMemory, lineMentioning(complaints, memoryWords));
  }
  if (sanitizer || WIFSIGNALED(status) || WEXITSTATUS(status) != 0 || kind == "escaped" ||
      kind.empty()) {
    const std::string why = WIFSIGNALED(status) ? concat("signal ", WTERMSIG(status))
                            : kind == "escaped" ? detail
                                                : firstLine(complaints);
    return outcome(Ending::crashed, why);
  }
  if (kind == "refused") {
    // The reason follows the file's name and a colon.
    const std::string reason = detail.substr(std::min(detail.size(), detail.find(": ") + 2));
    // Refused for want of memory, which a header-only file must never be.
    const bool memory =
        mentions(reason, {"it is too large", "memory ran short", "out of memory", "Out of memory",
                          "Insufficient memory", "Failed to allocate memory"});
    if (memory) return outcome(Ending::outOfMemory, reason);
    // A sound file may be of a kind that the reader says it does not read, as the README lists
    // them; one that it calls damaged, or refuses in a library's words, is a fault.
    if (mutant.expect == Expect::seeds && !mentions(reason, {"which cannot be read"})) {
      return outcome(Ending::suspect, concat(mutant.why, ", yet refused: ", reason));
    }
    return outcome(Ending::refused, reason);
  }
  if (!complaints.empty()) return outcome(Ending::complained, firstLine(complaints));
  if (kind == "same") return outcome(Ending::same, "");
  if (mutant.expect != Expect::anything) {
    return outcome(Ending::suspect,
                   concat(mutant.why, ", yet read with other pixels (", detail, ")"));
  }
  return outcome(Ending::other, detail);
}

// ---- The run.

/// The mutant that took the most of something, with how its read ended.
struct Worst {
  double most = -1;
  Mutant mutant;
  Outcome outcome;
  std::string complaints;

  void offer(double value, const Mutant& m, const Outcome& o, const std::string& c) {
    if (value > most) most = value, mutant = m, outcome = o, complaints = c;
  }
};

struct Tally {
  Counts counts = {};
  std::map<std::string, int> reasons;
  std::map<std::string, Counts> byMutation;
  Worst slowest, largest;
};

void keep(const Options& options, const std::string& category, const Mutant& mutant,
          const Outcome& outcome, const std::string& complaints) {
  const std::string folder = concat(options.out, "/", category, "/", mutant.format, "-",
                                    mutant.index, "-", mutant.mutation, "/");
  fs::create_directories(folder);
  for (const File& file : mutant.files) save(folder + file.name, file.bytes);
  std::ofstream(folder + "ending.txt")
      << "read: " << mutant.files[0].name << "\nseed: " << mutant.format << " " << mutant.seed
      << "\nmutation: " << mutant.mutation << " of " << mutant.files[mutant.damaged].name
      << "\nending: " << endingNames[int(outcome.ending)] << "\n"
      << outcome.detail << "\npeak memory over a seed's: " << outcome.peakKiB << " KiB\n"
      << "processor time: " << outcome.seconds << " s\n"
      << "standard error:\n"
      << complaints;
}

/// The seeds that the readers take, with their pixels. A sound file that is refused is a fault
/// already, and is told and left out.
std::vector<std::pair<Seed, Expected>> readSeeds(const std::string& folder, std::vector<Seed> seeds,
                                                 const char* format) {
  std::vector<std::pair<Seed, Expected>> taken;
  for (Seed& seed : seeds) {
    for (const File& file : seed.files) save(folder + file.name, file.bytes);
    try {
      const ZEMImage3D image("seed", std::vector{folder + seed.files[0].name}, {-1, -1, -1});
      Expected pixels{image.sizeInPixels(), {image.getPixels().begin(), image.getPixels().end()}};
      taken.emplace_back(std::move(seed), std::move(pixels));
    } catch (const ErrError& error) {
      std::cerr << "The sound " << format << " seed \"" << seed.name
                << "\" is refused, and left out: " << error.summary() << "\n";
    }
  }
  if (taken.empty()) throw std::runtime_error(concat("No ", format, " seed is read"));
  return taken;
}

/// A child that reads the first of these files, which it finds in `folder`.
pid_t startChild(const Options& options, const std::string& folder, const std::vector<File>& files,
                 const Expected& expected) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const File& file : files) save(folder + file.name, file.bytes);
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(concat("fork: ", std::strerror(errno)));
  if (child == 0) {
    readHere(folder + files[0].name, expected, folder, options.seconds);
  }
  return child;
}

/// A reason without the path, which libtiff gives, or the numbers, which would split a reason in
/// many.
std::string reasonOf(std::string detail, const std::string& folder) {
  for (std::size_t at; (at = detail.find(folder)) != detail.npos;) detail.erase(at, folder.size());
  std::string reason;
  for (std::size_t i = 0; i < detail.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(detail[i]));
    if (!digit || reason.empty() || reason.back() != '#') reason += digit ? '#' : detail[i];
  }
  return reason;
}

Tally fuzz(const Options& options, const Format& format, const std::string& work) {
  std::vector<Seed> seeds;
  std::vector<Expected> expected;
  for (auto& [seed, pixels] : readSeeds(work, format.seeds(), format.name)) {
    seeds.push_back(std::move(seed));
    expected.push_back(std::move(pixels));
  }
  Tally tally;
  struct Running {
    Mutant mutant;
    std::string folder;
  };
  std::map<pid_t, Running> running;
  std::vector<std::string> freeFolders;
  for (int job = 0; job < options.jobs; ++job) freeFolders.push_back(concat(work, "job", job, "/"));
  // The memory that a child took for its read, over what it had from its parent.
  const auto takenKiB = [](const std::string& folder, const rusage& usage) {
    long startKiB = 0;
    std::ifstream(folder + "start") >> startKiB;
    return usage.ru_maxrss - startKiB;
  };
  // What reading a sound file takes, against which a mutant's memory is measured.
  long soundKiB = 0;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    int status = 0;
    rusage usage{};
    wait4(startChild(options, freeFolders[0], seeds[i].files, expected[i]), &status, 0, &usage);
    soundKiB = std::max(soundKiB, takenKiB(freeFolders[0], usage));
  }
  const auto collect = [&] {
    int status = 0;
    rusage usage{};
    const pid_t child = wait4(-1, &status, 0, &usage);
    if (child < 0) throw std::runtime_error(concat("wait4: ", std::strerror(errno)));
    auto node = running.extract(child);
    const Running& done = node.mapped();
    const std::string complaints = contentsOf(done.folder + "stderr");
    const double seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const Outcome outcome = classify(done.mutant, status, takenKiB(done.folder, usage) - soundKiB,
                                     seconds, contentsOf(done.folder + "result"), complaints);
    ++tally.counts[int(outcome.ending)];
    ++tally.byMutation[rowOf(done.mutant)][int(outcome.ending)];
    tally.slowest.offer(outcome.seconds, done.mutant, outcome, complaints);
    tally.largest.offer(double(outcome.peakKiB), done.mutant, outcome, complaints);
    if (outcome.ending == Ending::refused) ++tally.reasons[reasonOf(outcome.detail, done.folder)];
    if (outcome.ending != Ending::refused && outcome.ending != Ending::same &&
        outcome.ending != Ending::other) {
      keep(options, endingNames[int(outcome.ending)], done.mutant, outcome, complaints);
    }
    freeFolders.push_back(done.folder);
  };
  for (int index = 0; index < options.mutants; ++index) {
    if (freeFolders.empty()) collect();
    Mutant mutant = mutantOf(format, seeds, options, index);
    const std::string folder = freeFolders.back();
    freeFolders.pop_back();
    // Which seed, for its pixels: the mutant keeps the seed's name.
    const auto seed = std::ranges::find(seeds, mutant.seed, &Seed::name) - seeds.begin();
    const pid_t child = startChild(options, folder, mutant.files, expected[seed]);
    running.emplace(child, Running{std::move(mutant), folder});
  }
  while (!running.empty()) collect();
  for (const auto& [category, worst] :
       {std::pair{"slowest", &tally.slowest}, {"largest", &tally.largest}}) {
    if (worst->most >= 0) keep(options, category, worst->mutant, worst->outcome, worst->complaints);
  }
  return tally;
}

/// A table of how the reads ended, a row for each of `rows`, and these columns after them.
template <class Extra>
void printTable(const char* heading, const std::vector<std::pair<std::string, Counts>>& rows,
                const std::vector<const char*>& extraNames, const Extra& extra) {
  const std::size_t first = std::max<std::size_t>(
      8, std::ranges::max(rows, {}, [](const auto& row) { return row.first.size(); }).first.size());
  std::printf("%-*s %7s", int(first), heading, "mutants");
  for (const char* name : endingNames)
    std::printf(" %*s", std::max<int>(7, std::strlen(name)), name);
  for (const char* name : extraNames) std::printf(" %10s", name);
  std::printf("\n");
  for (const auto& [name, counts] : rows) {
    std::printf("%-*s %7d", int(first), name.c_str(),
                std::accumulate(counts.begin(), counts.end(), 0));
    for (int i = 0; i < endings; ++i) {
      std::printf(" %*d", std::max<int>(7, std::strlen(endingNames[i])), counts[i]);
    }
    extra(name);
    std::printf("\n");
  }
}

void report(const Options& options, const std::vector<std::pair<std::string, Tally>>& tallies) {
  std::vector<std::pair<std::string, Counts>> formatRows;
  std::map<std::string, Counts> mutations;
  for (const auto& [format, tally] : tallies) {
    formatRows.emplace_back(format, tally.counts);
    for (const auto& [mutation, counts] : tally.byMutation) {
      for (int i = 0; i < endings; ++i) mutations[mutation][i] += counts[i];
    }
  }
  const auto tallyOf = [&](const std::string& format) -> const Tally& {
    return std::ranges::find(tallies, format, &std::pair<std::string, Tally>::first)->second;
  };
  printTable("format", formatRows, {"slowest s", "peak MB"}, [&](const std::string& format) {
    const Tally& tally = tallyOf(format);
    std::printf(" %10.2f %10.1f", tally.slowest.most, tally.largest.most / 1024.0);
  });
  std::printf("\n");
  printTable("mutation", {mutations.begin(), mutations.end()}, {}, [](const std::string&) {});
  std::printf(
      "\nThe slowest read and the largest of each format, kept in %s/slowest and "
      "%s/largest:\n",
      options.out.c_str(), options.out.c_str());
  for (const auto& [format, tally] : tallies) {
    for (const auto& [what, worst] :
         {std::pair{"slowest", &tally.slowest}, {"largest", &tally.largest}}) {
      if (worst->most < 0) continue;
      std::printf("  %-8s %-8s %7.2f s %8.1f MB  %s-%d, %s of \"%s\": %s %s\n", format.c_str(),
                  what, worst->outcome.seconds, worst->outcome.peakKiB / 1024.0, format.c_str(),
                  worst->mutant.index, worst->mutant.mutation.c_str(), worst->mutant.seed.c_str(),
                  endingNames[int(worst->outcome.ending)],
                  worst->outcome.detail.substr(0, 80).c_str());
    }
  }
  for (const auto& [format, tally] : tallies) {
    std::vector<std::pair<int, std::string>> reasons;
    for (const auto& [reason, count] : tally.reasons) reasons.emplace_back(-count, reason);
    std::ranges::sort(reasons);
    std::printf("\n%s refused, by reason:\n", format.c_str());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      if (i == 12) {
        std::printf("  ... and %zu reasons more\n", reasons.size() - i);
        break;
      }
      std::printf("  %6d  %s\n", -reasons[i].first, reasons[i].second.c_str());
    }
  }
}

/// The names between commas.
std::vector<std::string> listOf(const std::string& value) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t end = std::min(value.find(',', at), value.size());
    names.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

int run(int argc, char** argv) {
  Options options;
  if (argc % 2 == 0) {
    std::cerr << "usage: " << argv[0]
              << " [--formats png,tiff,...] [--mutations limit,bit,...] [--mutants N] [--seed S]"
                 " [--jobs J] [--seconds T] [--out FOLDER]\n";
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--formats") {
      options.formats = listOf(value);
    } else if (option == "--mutations") {
      options.kinds = listOf(value);
    } else if (option == "--mutants") {
      options.mutants = std::stoi(value);
    } else if (option == "--seed") {
      options.seed = std::stoul(value);
    } else if (option == "--jobs") {
      options.jobs = std::max(1, std::stoi(value));
    } else if (option == "--seconds") {
      options.seconds = std::stoul(value);
    } else if (option == "--out") {
      options.out = value;
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::vector<const Format*> chosen;
  for (const Format* format : formats) {
    if (options.formats.empty() || std::ranges::count(options.formats, format->name)) {
      chosen.push_back(format);
    }
  }
  if (chosen.size() != (options.formats.empty() ? std::size(formats) : options.formats.size())) {
    std::cerr << "The formats are:";
    for (const Format* format : formats) std::cerr << " " << format->name;
    std::cerr << "\n";
    return 2;
  }
  fs::remove_all(options.out);
  const std::string work = concat(options.out, "/work/");
  std::vector<std::pair<std::string, Tally>> tallies;
  for (const Format* format : chosen) {
    const std::string folder = concat(work, format->name, "/");
    fs::create_directories(folder);
    tallies.emplace_back(format->name, fuzz(options, *format, folder));
    std::cerr << format->name << " done\n";
  }
  fs::remove_all(work);
  report(options, tallies);
  return 0;
}

}  // namespace
}  // namespace zem::fuzz

int main(int argc, char** argv) {
  try {
    return zem::fuzz::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
