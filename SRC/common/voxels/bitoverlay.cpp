/*
 * Packs one mark per voxel into an array of words, with x running fastest, then y, then z. Bits
 * past the last voxel must stay zero, because empty() and marked() read whole words.
 */
#include "common/voxels/bitoverlay.h"

#include <algorithm>
#include <bit>

namespace zem {
namespace {

// Rounds up: at 64 bits a word, 65 voxels need (65 + 63) / 64 = 2 words.
std::size_t wordsFor(const ICoord3D& counts, int wordBits) {
  return (static_cast<std::size_t>(voxelCount(counts)) + wordBits - 1) / wordBits;
}

}  // namespace

BitmapOverlay::BitmapOverlay(const Coord3D& size, const ICoord3D& sizeInPixels)
    : size_(size), voxels_(sizeInPixels), words_(wordsFor(sizeInPixels, wordBits)) {}

void BitmapOverlay::resize(const Coord3D& size, const ICoord3D& sizeInPixels) {
  words_.assign(wordsFor(sizeInPixels, wordBits), 0);
  voxels_ = VoxelRange(sizeInPixels);
  size_ = size;
}

void BitmapOverlay::copy(const BitmapOverlay& other) {
  voxels_ = other.voxels_;
  words_ = other.words_;
  setColor(other.color_);
}

void BitmapOverlay::set(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) set(v);
}

void BitmapOverlay::reset(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) reset(v);
}

void BitmapOverlay::toggle(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) toggle(v);
}

void BitmapOverlay::clear() { std::ranges::fill(words_, 0); }

void BitmapOverlay::invert() {
  for (Word& word : words_) word = ~word;
  // Clears the surplus bits that the inversion set. For 70 voxels in 64-bit words, 6 bits of the
  // last word are used. When none are left over the mask would be zero and wipe a full word, hence
  // the test.
  if (const int used = voxelCount(sizeInPixels()) % wordBits; used != 0) {
    words_.back() &= (Word{1} << used) - 1;
  }
}

bool BitmapOverlay::empty() const {
  return std::ranges::all_of(words_, [](Word word) { return word == 0; });
}

std::vector<ICoord3D> BitmapOverlay::marked() const {
  std::size_t count = 0;
  for (const Word word : words_) count += std::popcount(word);
  std::vector<ICoord3D> found;
  found.reserve(count);
  const ICoord3D counts = sizeInPixels();
  for (std::size_t w = 0; w < words_.size(); ++w) {
    // `word &= word - 1` drops the lowest set bit, so the loop runs once per mark.
    for (Word word = words_[w]; word != 0; word &= word - 1) {
      const std::size_t i = w * wordBits + std::countr_zero(word);
      // With counts (4, 3, 2), i = 17 gives row 4 and the voxel (1, 1, 1).
      const std::size_t row = i / counts[0];
      found.emplace_back(static_cast<int>(i % counts[0]), static_cast<int>(row % counts[1]),
                         static_cast<int>(row / counts[1]));
    }
  }
  return found;
}

void BitmapOverlay::setColor(const CColor& color) {
  // Takes over only the red, green and blue parts.
  color_ = CColor(color.getRed(), color.getGreen(), color.getBlue());
}

}  // namespace zem
