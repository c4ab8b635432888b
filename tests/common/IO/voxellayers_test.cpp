/*
 * Checks that voxel layers draw just the voxels that their filter includes, and that they survive
 * the exchange or loss of images, filters and other layers. The tests read the result through
 * drawnBy, which updates the pipeline first, so a change shows once the layer has been told of it.
 * Voxels are numbered with x fastest, so the first components of an indexedImage are the numbers
 * of the voxels drawn. Props are looked up by index, which follows the order in which the layers
 * were made.
 */
#include <numeric>

#include <gtest/gtest.h>
#include <vtkCell.h>

#include "common/IO/layers/imagelayers.h"
#include "scene.h"
#include "voxeltesting.h"

namespace zem {
namespace {

/// A 4 x 3 x 2 image of unit voxels, drawn whole.
class ImageLayer : public testing::Test {
protected:
  ImageLayer() { layer.set_image(image); }

  std::vector<int> drawn() { return firstComponents(drawnBy(canvas, 0)); }

  GhostZEMCanvas canvas;
  TestImage image{{4, 3, 2}, {4, 3, 2}};
  ImageCanvasLayer layer{canvas, "image"};
};

std::vector<int> upTo(int n) {
  std::vector<int> values(n);
  std::iota(values.begin(), values.end(), 0);
  return values;
}

TEST_F(ImageLayer, DrawsTheVoxelsThatItsFilterIncludes) {
  EXPECT_EQ(drawn(), upTo(24));
  EvenVoxels even;
  layer.set_filter(&even);
  std::vector<int> evens;
  for (int v = 0; v < 24; ++v) {
    // Splits v into its indices: voxel 18 is (2, 1, 1), whose sum 4 is even.
    if ((v % 4 + v / 4 % 3 + v / 12) % 2 == 0) evens.push_back(v);
  }
  EXPECT_EQ(drawn(), evens);

  even.ready = false;
  // Setting the plain field `ready` notifies nobody, so the layer has to be told here. Further
  // down, the filter's own setModified passes the news on.
  layer.filterModified();
  EXPECT_EQ(drawn(), std::vector<int>{}) << "a filter that is not ready";
  even.ready = true;
  even.setModified();
  EXPECT_EQ(drawn().size(), 12) << "the filter tells its layer";

  AllVoxels all;
  layer.set_filter(&all);
  EXPECT_EQ(drawn(), upTo(24));
  layer.set_filter(&even);
  layer.set_filter(nullptr);
  EXPECT_EQ(drawn(), upTo(24));
}

TEST_F(ImageLayer, ShowsAnEditAfterSetModifiedWhateverItsComponents) {
  const vtkMTimeType before = drawnBy(canvas, 0).GetMTime();
  layer.set_image(image);
  EXPECT_EQ(drawnBy(canvas, 0).GetMTime(), before) << "showing it again changes nothing";

  // The new image differs in size and in components per voxel, so the layer must rebuild its grid
  // and not just refresh the values.
  image.replace(indexedImage({2, 1, 1}, 1), {2, 1, 1});
  EXPECT_EQ(drawn().size(), 24) << "until it is told";
  layer.setModified();
  EXPECT_EQ(drawn(), upTo(2));
  image.replace(indexedImage({2, 2, 1}, 4), {2, 2, 1});
  layer.setModified();
  EXPECT_EQ(drawn(), upTo(4));
}

TEST_F(ImageLayer, ClippedAndInvertedVoxelsMakeTheWhole) {
  EvenVoxels even;
  layer.set_filter(&even);
  View view = canvas.get_view();
  view.addClipPlane({CDirectionX(), 1.5});
  // Each volume is measured before the next set_view, because drawnBy returns the mapper's live
  // input and not a copy. Switching the inversion off first lets the lambda run again on the same
  // view.
  const auto volumes = [&] {
    view.invertClipOff();
    canvas.set_view(view, true);
    const double inside = volumeOf(drawnBy(canvas, 0));
    view.invertClipOn();
    canvas.set_view(view, true);
    return std::pair(inside, volumeOf(drawnBy(canvas, 0)));
  };
  // Of the even voxels, three have x < 1, and three are cut in two at x = 1.5.
  const auto [inside, outside] = volumes();
  // Three whole voxels and three halves make 4.5 inside; the other three halves and the six voxels
  // beyond x = 2 make 7.5.
  EXPECT_NEAR(inside, 4.5, 1e-9);
  EXPECT_NEAR(outside, 7.5, 1e-9);
  EXPECT_EQ(layer.get_pickable_dataset()->GetNumberOfCells(), drawnBy(canvas, 0).GetNumberOfCells())
      << "picks see what is drawn";
  layer.set_filter(nullptr);
  const auto [all, rest] = volumes();
  // Without a filter the 3 x 2 cross-section is cut into lengths 1.5 and 2.5, hence 9 and 15.
  EXPECT_NEAR(all, 9, 1e-9);
  EXPECT_NEAR(rest, 15, 1e-9);
}

TEST_F(ImageLayer, PicksTheVoxelUnderAClickAndItsFace) {
  canvas.set_size(300, 300);
  const View above({2, 1.5, 30}, {2, 1.5, 0}, {0, 1, 0}, 15, 300, 300);
  const CellPick hit = canvas.findClickedCell_({2.5, 1.5, 2}, above, layer);
  // The click on the top at z = 2 belongs to the voxel below it, (2, 1, 1), which is number 18.
  EXPECT_EQ(hit.cellId, 2 + 4 * (1 + 3 * 1));
  EXPECT_LT(norm(hit.center() - Coord3D(2.5, 1.5, 1.5)), 1e-9);

  const vtkSmartPointer<vtkIdList> face = canvas.findClickedFace({2.5, 1.5, 2}, above, layer);
  ASSERT_EQ(face->GetNumberOfIds(), 4);
  for (const vtkIdType id : *face) EXPECT_EQ(layer.get_pickable_dataset()->GetPoint(id)[2], 2);
  // Picking must leave no helper prop behind in the renderer.
  EXPECT_EQ(propCount(canvas), 1);
}

TEST(MonochromeLayer, DrawsTheGridOfItsImageLayerThroughItsOwnFilter) {
  GhostZEMCanvas canvas;
  MonochromeVoxelLayer mono(canvas, "selection");
  ImageCanvasLayer blank(canvas, "blank");
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 0) << "before it has anything to draw";
  EXPECT_EQ(drawnBy(canvas, 1).GetNumberOfCells(), 0) << "before it has an image";

  TestImage image({4, 3, 2}, {4, 3, 2}), small({1, 1, 2}, {1, 1, 2});
  auto first = std::make_unique<ImageCanvasLayer>(canvas, "first");
  first->set_image(image);
  AllVoxels all;
  first->set_filter(&all);
  EvenVoxels even;
  mono.set_image_layer(*first);
  mono.set_filter(even);
  // The image layer's own filter takes all 24 voxels; 12 shows that only the filter of `mono`
  // counts here.
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 12);

  ImageCanvasLayer second(canvas, "second");
  second.set_image(small);
  mono.set_image_layer(second);
  // Of the voxels (0, 0, 0) and (0, 0, 1), only the first has an even sum.
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 1);

  mono.set_image_layer(*first);
  first.reset();
  small.replace(indexedImage({2, 2, 2}), {2, 2, 2});
  // The notice reaches `mono` after its image layer was freed. It must go on with the grid that it
  // has, and not turn to `second`, whose image now has 4 even voxels.
  even.setModified();  // its layer's image layer is gone
  EXPECT_EQ(drawnBy(canvas, 0).GetNumberOfCells(), 12);
}

TEST(VoxelLayers, MayBeFreedInAnyOrder) {
  auto canvas = std::make_unique<GhostZEMCanvas>();
  auto image = std::make_unique<TestImage>(ICoord3D{2, 2, 2}, Coord3D{2, 2, 2});
  auto filter = std::make_unique<EvenVoxels>();
  auto layer = std::make_unique<ImageCanvasLayer>(*canvas, "image");
  MonochromeVoxelLayer mono(*canvas, "mono");
  layer->set_image(*image);
  layer->set_filter(filter.get());
  mono.set_image_layer(*layer);
  mono.set_filter(*filter);

  // Filter and image go first, while both layers still refer to them; then the canvas goes before
  // its layers, and the image layer before `mono`. A setModified after these steps would touch
  // whatever a layer failed to let go of.
  filter.reset();
  image.reset();
  layer->setModified();
  EXPECT_EQ(drawnBy(*canvas, 0).GetNumberOfCells(), 0);
  canvas.reset();
  layer->setModified();
  layer.reset();
  mono.setModified();
}

}  // namespace
}  // namespace zem
