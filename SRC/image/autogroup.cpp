#include "image/autogroup.h"

#include <unordered_map>

#include "common/progress/progressscope.h"
#include "common/runtime/hugepages.h"
#include "common/voxels/pixelgroup.h"

namespace zem {
namespace {

/// An int for each of the 2^24 colours, at first 0. Only the blocks that are touched take memory.
class ColorTable {
public:
  int& operator[](const Pixel& p) {
    std::unique_ptr<Blues>& blues = blocks_[p[0] << 8 | p[1]];
    if (!blues) blues = std::make_unique<Blues>();
    return (*blues)[p[2]];
  }

  /// The colours whose int is not 0, in CColor's order.
  std::vector<Pixel> colors() const {
    std::vector<Pixel> found;
    for (int block = std::ssize(blocks_) - 1; block >= 0; --block) {
      for (int blue = 255; blocks_[block] && blue >= 0; --blue) {
        if ((*blocks_[block])[blue] == 0) continue;
        found.push_back({static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block),
                         static_cast<unsigned char>(blue)});
      }
    }
    return found;
  }

private:
  using Blues = std::array<int, 256>;
  std::vector<std::unique_ptr<Blues>> blocks_{1 << 16};  // by red and green
};

/// One run. It counts before it lists, so that no list of voxels is ever copied or has room to
/// spare. Each step does nothing more once the progress is stopped.
class Grouping {
public:
  Grouping(const ZEMImage3D& image, ProgressScope& progress) : image_(image), progress_(progress) {}

  void countColors() {
    const std::span<const Pixel> pixels = image_.pixels();
    const std::size_t width = image_.sizeInPixels()[0];
    progress_.setMessage("Categorizing pixels");
    progress_.nextLoop(pixels.size(), "Examining {} pixels", 6);  // "Examining 100/1e+06 pixels"
    for (std::size_t row = 0; row < pixels.size() && !progress_.stopped(); row += width) {
      for (const Pixel& pixel : pixels.subspan(row, width)) ++counts_[pixel];
      progress_.report(row + width);
    }
  }

  /// Returns the name of the last group that had to be made.
  std::string makeGroups(CMicrostructure& microstructure, const std::string& nameTemplate) {
    const std::vector<Pixel> colors = counts_.colors();
    beginStep("Creating groups", colors.size(), "Creating {} groups.");
    std::unordered_map<const PixelGroup*, int> places;
    std::string newest;
    for (std::size_t n = 0; n < colors.size() && !progress_.stopped(); ++n) {
      const std::string name = substitute(substitute(nameTemplate, "%c", colorOf(colors[n]).name()),
                                          "%n", std::to_string(n));
      const auto [group, isNew] = microstructure.getGroup(name);
      if (isNew) newest = name;
      const auto [entry, isFirst] = places.try_emplace(&group, targets_.size());
      if (isFirst) targets_.push_back({&group, 0});
      targets_[entry->second].count += counts_[colors[n]];
      targetOf_[colors[n]] = entry->second;
      progress_.advance();
    }
    return newest;
  }

  void fillGroups() {
    if (progress_.stopped()) return;
    beginStep("Adding pixels to groups", targets_.size(), "Populating {} groups.");
    const std::pmr::vector<int> sorted = sortedByTarget();
    std::span<const int> rest = sorted;
    for (const Target& target : targets_) {
      if (progress_.stopped()) return;
      target.group->add(voxelsAt(rest.first(target.count)));
      rest = rest.subspan(target.count);
      progress_.advance();
    }
  }

private:
  struct Target {
    PixelGroup* group;
    int count;
  };

  /// The places of all pixels in the image, target after target. Scattering these into one block is
  /// much quicker than scattering voxels into thousands of lists.
  std::pmr::vector<int> sortedByTarget() {
    std::vector<int> next{0};
    for (const Target& target : targets_) next.push_back(next.back() + target.count);
    std::pmr::vector<int> sorted(image_.pixels().size(), hugePages());
    int place = 0;
    for (const Pixel& pixel : image_.pixels()) sorted[next[targetOf_[pixel]]++] = place++;
    return sorted;
  }

  std::vector<ICoord3D> voxelsAt(std::span<const int> places) const {
    std::vector<ICoord3D> voxels;
    voxels.reserve(places.size());
    preferHugePages(voxels.data(), places.size() * sizeof(ICoord3D));
    const int width = image_.sizeInPixels()[0], height = image_.sizeInPixels()[1];
    for (const int place : places) {
      const int row = place / width;
      voxels.emplace_back(place % width, row % height, row / height);
    }
    return voxels;
  }

  void beginStep(const char* title, std::size_t total, const char* pattern) {
    progress_.nextLoop(total, pattern);
    progress_.setMessage(title);
    progress_.setFraction(0);
  }

  const ZEMImage3D& image_;
  ProgressScope& progress_;
  ColorTable counts_;
  ColorTable targetOf_;  // places in targets_; colours that get one name share one
  std::vector<Target> targets_;
};

}  // namespace

std::string autogroup(CMicrostructure& microstructure, const ZEMImage3D& image,
                      const std::string& nameTemplate) {
  image.requireSameGrid(microstructure);
  ProgressScope progress(findProgress("AutoGroup").name(), 0);
  Grouping grouping(image, progress);
  grouping.countColors();
  const std::string newest = grouping.makeGroups(microstructure, nameTemplate);
  grouping.fillGroups();
  return progress.stopped() ? "" : newest;
}

std::string substitute(std::string text, std::string_view pattern, std::string_view replacement) {
  for (std::size_t at = text.find(pattern); at != text.npos;
       at = text.find(pattern, at + replacement.size())) {
    text.replace(at, pattern.size(), replacement);
  }
  return text;
}

}  // namespace zem
