"""Skeletons and meshes drawn through display filters, grid sources and grid layers."""
import gc
import os
import threading
import time

import zemtest
from holds_test import inThreads
from radare.SWIG.common import direction, zemerror
from radare.SWIG.common.IO import (canvaslayers, clip, ghostzemcanvas, gridlayers, gridlayers_mod, gridsourcebase_mod,
                                   imageformat, vtkColorLUT, vtkutils)
from radare.SWIG.engine import cskeleton2, femesh, masterelement, skeletonfilter
from radare.SWIG.engine.IO import gridsource, gridsource_mod
from radare.SWIG.engine.elements import tet10
from radare.common.color import RGBColor
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint
from radare.engine import properties
from radare.engine.analysis import Analysis, onPlane
from radare.engine.materialmanager import Material
from radare.engine.problem import Heat_Eqn, Temperature

# The colours of lookup tables, and what a face that looks at the camera shows of them.
COLORS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]
PIXELS = [tuple(255 * c for c in color) for color in COLORS]
BACKGROUND = (0, 0, 0)


def table(n):
    lut = vtkColorLUT.New()
    vtkColorLUT.SetNumberOfColors(lut, n)
    for i in range(n):
        vtkColorLUT.SetTableValue(lut, i, *(COLORS[i] + (1,)))
    return lut


class Colour(object):
    """Anything with these three methods is a colour; the alpha plays no part."""

    def getRed(self):
        return 1

    def getGreen(self):
        return 0.5

    def getBlue(self):
        return 0


class Filters(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(self.skeleton.destroy)
        self.skeleton.createPointGrid(1, 1, 1)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)

    def test_only_the_living_that_python_made_are_listed_in_order(self):
        self.assertEqual(skeletonfilter.getSkeletonFilters(), [])
        first, second, third = (skeletonfilter.HomogeneityFilter(0, 1), skeletonfilter.NullFilter(),
                                skeletonfilter.MaterialFilter("<Any>"))
        del second
        listed = skeletonfilter.getSkeletonFilters()
        self.assertEqual([type(f).__name__ for f in listed], ["HomogeneityFilterPtr", "MaterialFilterPtr"])
        self.assertTrue(listed[0] == first and listed[1] == third and not first == third)
        self.assertFalse(skeletonfilter.NullFilter() == skeletonfilter.NullFilter())

    def test_cells_map_to_elements_once_drawn(self):
        element = self.skeleton.getElement(0)
        fresh, null = skeletonfilter.SelectedElementFilter(), skeletonfilter.NullFilter()
        self.assertEqual((fresh.getCellIndex(0), null.getCellIndex(3)), (-1, 3))
        self.assertEqual(fresh.acceptable(element, self.skeleton), 0)
        self.assertEqual(skeletonfilter.NotFilter(fresh).acceptable(element, self.skeleton), 1)
        fresh.precompute(self.skeleton)
        fresh.postcompute()

    def test_wrong_arguments_raise_before_the_call(self):
        with self.assertRaisesText(TypeError, "Type error in argument 2 of SkeletonFilter_precompute. "
                                              "Expected _CSkeleton_p."):
            skeletonfilter.NullFilter().precompute(self.skeleton.deputyCopy())
        with self.assertRaises(TypeError):
            skeletonfilter.NotFilter(None)
        with self.assertRaisesText(TypeError, "Type error in argument 2 of SkeletonFilter_setSource. "
                                              "Expected _GridSourcePtr_p."):
            skeletonfilter.NullFilter().setSource(self.skeleton)
        self.assertIsNone(gridsource_mod.delete_MeshGridSourcePtr(None))
        self.assertIsNone(gridsource_mod.delete_SkeletonGridSourcePtr(None))
        self.assertIsNone(gridsourcebase_mod.delete_GridSourcePtr(None))

    def test_a_handle_that_python_freed_stands_for_nothing(self):
        element = self.skeleton.getElement(0)
        for made, use in [(gridsource.newMeshGridSource(), lambda source: source.setMesh(None)),
                          (gridsource.newSkeletonGridSource(), lambda source: source.setSkeleton(None)),
                          (element.getPointIds(), lambda ids: ids.size()),
                          (element.getVtkCell(), vtkutils.cell2coord),
                          (self.skeleton.getPoints(), None),  # which Python can only free
                          (self.skeleton.getMaterialCellData(skeletonfilter.NullFilter()), lambda data: data.size()),
                          (table(2), lambda lut: vtkColorLUT.SetNumberOfColors(lut, 3))]:
            this, delete = made.this, type(made)._delete
            delete(made)
            made.thisown = 0
            for again in filter(None, [use, delete]):
                with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % this):
                    again(made)

    def test_combining_filters_of_one_operand_pass_it_their_sources_in_turn(self):
        # Each passes its source on to the operand, which a call of either holds whole. The sources
        # live to the end: no thread frees one.
        operand = skeletonfilter.HomogeneityFilter(0, 2)
        combined = [skeletonfilter.NotFilter(operand), skeletonfilter.UnionFilter(operand, operand)]
        sources = [gridsource.newSkeletonGridSource() for _ in range(4)]

        def setting(filter, start):
            def work():
                for i in range(50000):
                    filter.setSource(sources[(start + i) % len(sources)])
            return work

        inThreads(*[setting(filter, start) for start, filter in enumerate(combined)])
        for filter in combined:
            filter.setModified()

    def test_cell_data_of_a_skeleton_and_a_mesh(self):
        tet10.tet10_4init()
        every = skeletonfilter.NullFilter()
        mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
        for data in (self.skeleton.getMaterialCellData(every), self.skeleton.getEnergyCellData(0.5, every),
                     mesh.getMaterialCellData(self.skeleton, every)):
            self.assertEqual(data.size(), 5)
        self.assertEqual(mesh.getMaterialCellData(self.skeleton, skeletonfilter.NotFilter(every)).size(), 0)


class Drawing(zemtest.TestCase):
    """A unit cube of two phases, split at x = 1/2, seen from above through a 200 x 200 canvas."""

    def setUp(self):
        tet10.tet10_4init()
        self.sample = Microstructure(self.id(), (2, 2, 2), (1.0, 1.0, 1.0))
        self.conductor = Material(self.id(), [properties.isotropicConductivity("k", 1.0)])
        self.conductor.assignToAllPixels(self.sample)
        left = Material(self.id() + "left", [properties.isotropicConductivity("k", 1.0)])
        left.assignToPixels(self.sample, [iPoint(0, j, k) for j in range(2) for k in range(2)])
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(self.skeleton.destroy)
        self.skeleton.createPointGrid(4, 4, 4)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 4, 4, 4)

        self.canvas = self.newCanvas()
        self.path = os.path.join(self.temporaryFolder(), "picture")
        self.source = gridsource.newSkeletonGridSource()
        self.source.setSkeleton(self.skeleton)

    def newCanvas(self):
        canvas = ghostzemcanvas.GhostZEMCanvas()
        canvas.set_size(200, 200)
        canvas.set_bgColor(RGBColor(0, 0, 0))
        canvas.toggleAxes(False)
        canvas.showContourMap(False)
        canvas.set_camera_position(0.5, 0.5, 10)
        canvas.set_camera_focal_point(0.5, 0.5, 0.5)
        canvas.zoom(3)  # a view angle of 10 degrees: the top fills 0.635 of the width
        return canvas

    def savesBeside(self, canvases, *changes):
        """Saves each canvas 100 times on a thread of its own while each change(round) runs over and
        over on another; how many rounds each change ran."""
        saved = []

        def saves(canvas, path):
            def work():
                try:
                    for _ in range(100):
                        canvas.save_canvas(path, imageformat.PNMImageFormat())
                        time.sleep(0.002)  # so that changes, which wait for saves, come between
                finally:
                    saved.append(canvas)
            return work

        def repeated(change):
            def work():
                rounds = 0
                while len(saved) < len(canvases):
                    rounds += 1
                    change(rounds)
                return rounds
            return work

        works = [saves(canvas, self.path + str(i)) for i, canvas in enumerate(canvases)]
        return inThreads(*(works + [repeated(change) for change in changes]))[len(canvases):]

    def across(self, *xs):
        """The pixels of the middle row above these points of the top face."""
        self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
        with open(self.path, "rb") as picture:
            pixels = bytearray(picture.read()[-3 * 200 * 200:])
        starts = [3 * (100 * 200 + int(round(100 + (x - 0.5) * 200 / 1.575))) for x in xs]
        return [tuple(pixels[start:start + 3]) for start in starts]

    def clipAt(self, offset, inverted=False):
        view = self.canvas.get_view()
        view.addClipPlane(clip.ClippingPlane(direction.CDirectionX(), offset))
        if inverted:
            view.invertClipOn()
        self.canvas.set_view(view, True)

    def test_materials_in_their_colours_clipped_either_way(self):
        layer = gridlayers.SolidFilledGridCanvasLayer(self.canvas, "materials", self.source)
        layer.set_CellData(self.skeleton.getMaterialCellData(skeletonfilter.NullFilter()))
        layer.set_lookupTable(table(2), 0, 1)
        self.source = None  # frees the handle: the layer keeps a source of its own
        left, right = self.across(0.25, 0.75)
        self.assertEqual(sorted([left, right]), sorted(PIXELS[:2]))
        self.clipAt(0.5)
        self.assertEqual(self.across(0.25, 0.75), [left, BACKGROUND])
        self.clipAt(0.5, inverted=True)
        self.assertEqual(self.across(0.25, 0.75), [BACKGROUND, right])

    def test_wires_in_any_colour_and_only_their_own_setters(self):
        wire = gridlayers.WireGridCanvasLayer(self.canvas, "wire", self.source)
        wire.set_color(Colour())
        wire.set_lineWidth(3)
        self.assertEqual(self.across(0.3), [(255, 128, 0)])  # on the edge along y = 1/2
        segments = gridlayers.SegmentGridCanvasLayer(self.canvas, "segments", self.source)
        segments.set_color(RGBColor(0, 0, 1))
        self.assertEqual(wire.pickable(), 1)
        self.assertEqual(segments.pickable(), 0)
        with self.assertRaisesText(TypeError, "Type error in argument 1 of WireGridCanvasLayer_set_color. "
                                              "Expected _WireGridCanvasLayer_p."):
            gridlayers_mod.WireGridCanvasLayer_set_color(segments.this, RGBColor(0, 0, 1))
        with self.assertRaisesText(TypeError, "Error in CColor typemap. Expected a Color"):
            wire.set_color(None)
        solid = gridlayers.SolidFilledGridCanvasLayer(self.canvas, "solid", self.source)
        gridlayers_mod.FilledGridCanvasLayer_set_opacity(solid.this, 0.5)
        with self.assertRaisesText(TypeError, "Type error in argument 2 of SolidFilledGridCanvasLayer_set_CellData. "
                                              "Expected _vtkDataArrayPtr_p."):
            solid.set_CellData(vtkutils.fillDataArray([1.0]))
        contours = gridlayers.ContourGridCanvasLayer(self.canvas, "contours", self.source)
        with self.assertRaisesText(TypeError, "Type error in argument 2 of ContourGridCanvasLayer_set_pointData. "
                                              "Expected _vtkDoubleArrayPtr_p."):
            contours.set_pointData(self.skeleton.getMaterialCellData(skeletonfilter.NullFilter()))
        with self.assertRaisesText(TypeError, "Type error in argument 3 of new_WireGridCanvasLayer. "
                                              "Expected _GridSourcePtr_p."):
            gridlayers.WireGridCanvasLayer(self.canvas, "wire", None)

    def test_a_linear_temperature_in_even_bands(self):
        mesh = femesh.FEMesh(self.skeleton)
        self.skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"), self.conductor)
        heat = Analysis(mesh, [(Temperature, Heat_Eqn)])
        heat.fix(Temperature, 0, onPlane(0, 0.0), 0.0)
        heat.fix(Temperature, 0, onPlane(0, 1.0), 1.0)
        heat.assemble()
        heat.solve(1e-12)

        source = gridsource.newMeshGridSource()
        source.setMesh(mesh)
        layer = gridlayers.ContourGridCanvasLayer(self.canvas, "temperature", source)
        # The mesh's grid has the points of each element in turn, in the order of its nodes.
        values = [Temperature.value(mesh, node, 0) for i in range(mesh.nelements())
                  for node in femesh_nodes(mesh.getElement(i))]
        layer.set_pointData(vtkutils.fillDataArray(values))
        layer.set_nContours(5, 0, 1)
        layer.set_lookupTable(table(4), 0, 1)
        self.assertEqual(self.across(0.125, 0.375, 0.625, 0.875), PIXELS)

        # One element or node at a time goes to a layer of cells, from a mesh's source only.
        element, one = mesh.getElement(0), canvaslayers.SimplePointCellLayer(self.canvas, "one")
        element.drawGridCell(source, one)
        element.getCornerNode(0).drawGridCell(source, one)
        with self.assertRaises(zemerror.ErrProgrammingError):
            element.drawGridCell(self.source, one)

    def test_saves_beside_meshes_swapped_into_the_source_and_freed(self):
        """Each save holds what its layers' sources draw: a new mesh given to the source, of this
        microstructure or another, waits for the save or is drawn whole, and the one that it
        replaces is freed only after the save."""
        other = Microstructure(self.id() + "other", (2, 2, 2), (1.0, 1.0, 1.0))
        self.conductor.assignToAllPixels(other)
        skeletons = [self.skeleton, cskeleton2.newCSkeleton(other, (False, False, False))]
        self.addCleanup(skeletons[1].destroy)
        skeletons[1].createPointGrid(2, 2, 2)
        skeletons[1].createTetra(cskeleton2.Arrangement("middling"), 2, 2, 2)
        source = gridsource.newMeshGridSource()
        meshes = [meshOf(self.skeleton)]
        source.setMesh(meshes[0])
        gridlayers.WireGridCanvasLayer(self.canvas, "wire", source).set_color(RGBColor(1, 1, 1))
        done = threading.Event()

        def saves():
            try:
                for _ in range(100):
                    self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
                    time.sleep(0.002)  # so that the swaps, which wait for each save, come between
            finally:
                done.set()

        def swaps():
            rounds = 0
            while not done.is_set():
                rounds += 1
                new = meshOf(skeletons[rounds % 2])
                source.setMesh(new)
                meshes.append(new)
                del meshes[0]
                gc.collect()
            return rounds

        self.assertGreater(inThreads(saves, swaps)[1], 20)

    def test_saves_through_one_filter_beside_its_queries_its_replacement_and_its_drop(self):
        """A save holds whole the filter that its sources draw through, whose map of cells it
        writes: two canvases that draw through one filter write that map in turn, and the filter
        answers for a cell, is replaced and is freed only between their saves."""
        canvases, sources = [self.canvas, self.newCanvas()], []
        filters = [skeletonfilter.HomogeneityFilter(0, 2)]
        for canvas in canvases:
            source = gridsource.newSkeletonGridSource()
            source.setSkeleton(self.skeleton)
            source.setFilter(filters[0])
            gridlayers.WireGridCanvasLayer(canvas, "wire", source).set_color(RGBColor(1, 1, 1))
            sources.append(source)
        # Each filter accepts every element, and so maps each cell to the element that it maps now.
        self.canvas.save_canvas(self.path, imageformat.PNMImageFormat())
        shown = [filters[0].getCellIndex(cell) for cell in range(self.skeleton.nelements())]
        self.assertEqual(sorted(shown), range(len(shown)))

        def replace(rounds):
            new = skeletonfilter.HomogeneityFilter(-rounds, 2)
            for source in sources:
                source.setFilter(new)
            filters.append(new)
            del filters[0]
            gc.collect()

        def ask(rounds):
            cell = rounds % len(shown)
            self.assertIn(filters[-1].getCellIndex(cell), (-1, shown[cell]))  # -1 until it draws

        self.assertTrue(all(rounds > 20 for rounds in self.savesBeside(canvases, replace, ask)))

    def test_saves_of_two_canvases_whose_layers_set_the_point_data_of_one_source(self):
        """The point data that a layer is given are its source's, which a call of the layer and a
        save hold whole: two canvases whose layers draw one source set and draw them in turn."""
        mesh = meshOf(self.skeleton)
        source = gridsource.newMeshGridSource()
        source.setMesh(mesh)
        points = sum(len(femesh_nodes(mesh.getElement(i))) for i in range(mesh.nelements()))
        canvases = [self.canvas, self.newCanvas()]
        layers = [gridlayers.ContourGridCanvasLayer(canvas, "values", source) for canvas in canvases]
        for layer in layers:
            layer.set_nContours(5, 0, 1)
            layer.set_lookupTable(table(4), 0, 1)
            layer.set_pointData(vtkutils.fillDataArray([0.5] * points))

        def setter(layer):
            return lambda rounds: layer.set_pointData(vtkutils.fillDataArray([rounds % 10 / 10.0] * points))

        self.assertTrue(all(rounds > 20 for rounds in self.savesBeside(canvases, *map(setter, layers))))


def meshOf(skeleton):
    tet10.tet10_4init()
    mesh = femesh.FEMesh(skeleton)
    skeleton.populate_femesh(mesh, masterelement.getMasterElementByName("TET4_10"))
    return mesh


def femesh_nodes(element):
    iterator, nodes = element.funcnode_iterator(), []
    while not iterator.end():
        nodes.append(iterator.funcnode())
        iterator.increment()
    return nodes


if __name__ == "__main__":
    zemtest.main()
