// The operations of ZEMImage3D.

#include <algorithm>
#include <cmath>
#include <ranges>

#include <vtkImageGaussianSmooth.h>
#include <vtkImageLuminance.h>
#include <vtkImageMedian3D.h>
#include <vtkNew.h>

#include "common/runtime/cancellation.h"
#include "image/zemimage3d.h"

namespace zem {
namespace {

using Data = vtkSmartPointer<vtkImageData>;

// Hands the number back, so that a lambda's capture can check it before any pixel is worked on.
double finite(double number) {
  if (!std::isfinite(number)) throw ErrUserError("An image operation needs finite numbers.");
  return number;
}

// finite() runs first, since a NaN would pass the comparison.
void requireNotNegative(double number, const char* name) {
  if (finite(number) < 0) throw ErrUserError(concat("The ", name, " must not be negative."));
}

int axisNamed(char letter) {
  if (letter < 'x' || letter > 'z') throw ErrUserError(concat("There is no axis named ", letter));
  return letter - 'x';
}

/// New data of these counts, with convert(item) for each of the items.
template <class Items, class Convert>
Data converted(const ICoord3D& counts, const Items& items, const Convert& convert) {
  Data data = newRGBData(counts);
  // The items must be as many as the voxels of `counts` and in the order of the pixels, since
  // nothing here checks the end of the output.
  std::ranges::transform(items, pixelsOf(*data).begin(), convert);
  return data;
}

/// A point operation: what becomes of each value of a channel.
class ChannelMap {
public:
  template <class Formula>
  explicit ChannelMap(const Formula& formula) {
    constexpr double slack = 1e-9;  // so that rounding does not cost a whole result its last unit
    for (int v = 0; v < 256; ++v) {
      // The cast cuts off fractions and is undefined outside 0 to 255, hence the clamp. Dimming
      // 100 by 0.29 gives 28.999999999999996, which the slack lifts to 29.
      values_[v] = static_cast<unsigned char>(std::fmin(std::fmax(formula(v) + slack, 0), 255));
    }
  }
  unsigned char operator[](unsigned char v) const { return values_[v]; }

private:
  // Filled once, so a formula runs 256 times however large the image is.
  std::array<unsigned char, 256> values_;
};

Data mapped(const ZEMImage3D& image, const ChannelMap& red, const ChannelMap& green,
            const ChannelMap& blue) {
  return converted(image.sizeInPixels(), image.pixels(), [&](const Pixel& p) {
    return Pixel{red[p[0]], green[p[1]], blue[p[2]]};
  });
}

Data mapped(const ZEMImage3D& image, const auto& formula) {
  const ChannelMap map(formula);
  return mapped(image, map, map, map);
}

// The image must have at least one pixel, as the minmax of an empty range is undefined.
std::pair<double, double> channelRange(const ZEMImage3D& image, int channel) {
  const auto [least, most] = std::ranges::minmax(
      image.pixels() | std::views::transform([=](const Pixel& p) { return p[channel]; }));
  return {least, most};
}

/// The filter's output, free of its pipeline.
Data filtered(const ZEMImage3D& image, vtkImageAlgorithm& filter) {
  const NoCancellation noCancellation;  // the filter runs on threads of its own
  filter.SetInputData(image.getVTKImageData());
  filter.Update();
  Data data = Data::New();
  data->ShallowCopy(filter.GetOutput());
  return data;
}

/// Greys of formula(luminance).
Data fromLuminance(const ZEMImage3D& image, const auto& formula) {
  const Data luminance = filtered(image, *vtkNew<vtkImageLuminance>());
  // The luminance has one component of the input's scalar type, so one byte for each pixel.
  const std::span values(static_cast<unsigned char*>(luminance->GetScalarPointer()),
                         image.pixels().size());
  return converted(image.sizeInPixels(), values, [map = ChannelMap(formula)](unsigned char v) {
    return Pixel{map[v], map[v], map[v]};
  });
}

}  // namespace

void ZEMImage3D::gray() {
  replaceData(fromLuminance(*this, [](double v) { return v; }));
}

void ZEMImage3D::threshold(double level) {
  // A level of 0.5 puts the limit at 127.5: 127 turns black and 128 white.
  replaceData(fromLuminance(
      *this, [least = 255 * finite(level)](double v) { return v < least ? 0 : 255; }));
}

void ZEMImage3D::blur(double radius, double sigma) {
  requireNotNegative(radius, "radius");
  requireNotNegative(sigma, "standard deviation");
  // The filter builds its whole kernel, however little of it the image can reach.
  const double longestSide = std::ranges::max(sizeInPixels());
  vtkNew<vtkImageGaussianSmooth> filter;
  // The kernel reaches radius * sigma voxels. With radius 10, sigma 50 and a longest side of 100,
  // the factor drops to 2 and the reach from 500 to 100. A sigma of 0 never gets to the division,
  // since 0 exceeds no side.
  filter->SetRadiusFactor(radius * sigma > longestSide ? longestSide / sigma : radius);
  filter->SetStandardDeviation(sigma);
  replaceData(filtered(*this, *filter));
}

void ZEMImage3D::medianFilter(int radius) {
  requireNotNegative(radius, "radius");
  // A reach of one less than the side already spans the whole axis. An axis of one voxel gets a
  // kernel side of 1, whatever the radius.
  const auto side = [&](int axis) { return 2 * std::min(radius, sizeInPixels()[axis] - 1) + 1; };
  vtkNew<vtkImageMedian3D> filter;
  filter->SetKernelSize(side(0), side(1), side(2));
  replaceData(filtered(*this, *filter));
}

void ZEMImage3D::dim(double factor) {
  replaceData(mapped(*this, [f = finite(factor)](double v) { return v * f; }));
}

void ZEMImage3D::fade(double fraction) {
  // Moves each value towards white by that fraction of the way: at 0.5, 55 becomes 155.
  replaceData(mapped(*this, [f = finite(fraction)](double v) { return v + (255 - v) * f; }));
}

void ZEMImage3D::negate(double) {
  replaceData(mapped(*this, [](double v) { return 255 - v; }));
}

void ZEMImage3D::normalize() {
  // Each channel is stretched by its own range, so hues can shift. In a range of 50 to 100, 75
  // becomes 127. A channel of a single value stays as it is, which avoids dividing by 0.
  const auto stretch = [this](int channel) {
    const std::pair<double, double> range = channelRange(*this, channel);
    return ChannelMap([least = range.first, span = range.second - range.first](double v) {
      return span > 0 ? (v - least) * 255 / span : v;
    });
  };
  replaceData(mapped(*this, stretch(0), stretch(1), stretch(2)));
}

void ZEMImage3D::contrast(double factor) {
  const auto [least, most] = channelRange(*this, 0);
  const double middle = (least + most) / 2;
  // Distances from the middle are scaled: with a middle of 100 and a factor of 2, 150 becomes 200
  // and 50 becomes 0. A negative factor swaps light and dark.
  replaceData(
      mapped(*this, [=, a = finite(factor)](double v) { return middle + a * (v - middle); }));
}

void ZEMImage3D::flip(std::string_view axes) {
  std::array<bool, 3> mirrored{};
  // A letter given twice cancels itself out, as two flips would.
  for (const char letter : axes) mirrored[axisNamed(letter)] ^= true;
  const ICoord3D& counts = sizeInPixels();
  replaceData(converted(counts, voxels(), [&](const ICoord3D& v) {
    return pixel(
        ICoord3D::generate([&](int i) { return mirrored[i] ? counts[i] - 1 - v[i] : v[i]; }));
  }));
}

void ZEMImage3D::permuteAxes(std::string_view axes) {
  // Only the first three letters count. Once they pass, axes[i] is in range and axisNamed() cannot
  // throw below.
  if (!std::ranges::is_permutation(axes.substr(0, 3), std::string_view("xyz"))) {
    throw ErrUserError(concat("The axes ", axes, " are not x, y and z in some order"));
  }
  // New axis i is old axis oldAxis[i]. For "zxy" that is (2, 0, 1), so counts of 10, 20, 30 become
  // 30, 10, 20, and new voxel (1, 2, 3) takes the colour of old voxel (2, 3, 1).
  const auto oldAxis = ICoord3D::generate([&](int i) { return axisNamed(axes[i]); });
  const auto counts = ICoord3D::generate([&](int i) { return sizeInPixels()[oldAxis[i]]; });
  const Data data = converted(counts, VoxelRange(counts), [&](const ICoord3D& v) {
    ICoord3D old;
    for (int i = 0; i < 3; ++i) old[oldAxis[i]] = v[i];
    return pixel(old);
  });
  // The physical size is permuted like the counts, so that voxels keep their proportions along the
  // axes they came from.
  replaceData(data, Coord3D::generate([&](int i) { return size()[oldAxis[i]]; }));
}

}  // namespace zem
