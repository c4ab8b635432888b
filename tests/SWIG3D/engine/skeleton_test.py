"""Skeletons and their objects, as the modules show them."""
import os

import zemtest
from radare.SWIG.common import geometry, timestamp, timestamp_mod, zemerror
from radare.SWIG.common.IO import canvaslayers, ghostzemcanvas, view
from radare.SWIG.engine import (cskeleton2, cskeletonelement, cskeletonface, cskeletonface_mod,
                                cskeletonnode2, cskeletonsegment)
from radare.common.microstructure import Microstructure
from radare.common.primitives import iPoint


def walk(begin, end):
    while begin.notEqual(end):
        yield begin.dereference()
        begin.increment()


def indices(objects):
    return [item.getIndex() for item in objects]


class SkeletonTest(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (4, 4, 4), (1.0, 2.0, 4.0))
        self.cube = self.grid(1)

    def kept(self, skeleton):
        self.addCleanup(skeleton.destroy)
        return skeleton

    def empty(self):
        return self.kept(cskeleton2.newCSkeleton(self.sample, (True, 1, False)))

    def grid(self, n):
        skeleton = self.empty()
        skeleton.createPointGrid(n, n, n)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), n, n, n)
        return skeleton

    def test_a_skeleton_knows_its_domain(self):
        self.assertIs(self.cube.getMicrostructure(), self.sample)
        self.assertEqual([self.cube.getPeriodicity(axis) for axis in range(3)], [1, 0, 0])
        self.assertEqual(repr(self.cube), "CSkeleton(uid=%d)" % self.cube.getUid())
        del self.sample
        self.assertIsNone(self.cube.getMicrostructure())
        self.assertEqual((self.cube.volume(), self.cube.sanityCheck()), (8.0, ""))
        self.assertRaises(zemerror.ErrProgrammingError, self.cube.getNode(0).active, self.cube)

    def test_a_skeleton_is_loaded_from_its_nodes_and_elements(self):
        loaded = self.empty()
        for node in walk(self.cube.beginNodes(), self.cube.endNodes()):
            loaded.addNode(tuple(node.position()))
        for element in walk(self.cube.beginElements(), self.cube.endElements()):
            loaded.loadElement(tuple(indices(element.getNodes())))
        self.assertEqual((loaded.nsegments(), loaded.nfaces()), (18, 16))
        self.assertEqual(loaded.sanityCheck(), "")
        self.assertEqual(indices(loaded.getElement(4).getNodes()), [5, 6, 3, 0])

    def test_a_line_is_followed_to_its_end(self):
        start, end = (0.1, 0.2, 0.4), (0.9, 1.8, 3.6)
        point = self.cube.enclosingElement(start).startLinearXSection(self.cube, start, end)
        passed = []
        while not point.done():
            self.assertEqual(point.getElement().homogeneity(self.cube), 1.0)
            passed.append(point.getElement())
            point.addTraversedElement(passed[-1])
            point = point.next(self.cube)
        self.assertEqual(indices(passed + [point.getElement()]), [4, 1])
        self.assertEqual(tuple(point.position()), end)
        self.assertIsNone(point.next(self.cube))

    def test_boundaries_come_as_their_own_classes_and_are_mapped(self):
        side = self.cube.getFaceBoundaries()["Zmax"]
        self.assertEqual(type(side).__name__, "ExteriorCSkeletonFaceBoundaryPtr")
        self.assertEqual([face.get_direction_vector() for face in side.getFaces()], [(0, 0, 1)] * 2)
        copy = self.kept(self.cube.completeCopy())
        edge = self.cube.getEdgeBoundaries()["XmaxYmin"].map(copy, 0, 0)
        self.assertEqual(type(copy.getEdgeBoundaries()["XmaxYmin"]).__name__,
                         "CSkeletonEdgeBoundaryPtr")
        first = edge.getSegments()[0]
        edge.appendSegs([copy.findExistingSegmentByIds(ids) for ids in (3, 7), (0, 2)])
        self.assertEqual(indices(edge.getNodes()), [0, 2, 3, 7])
        self.assertEqual(first.get_direction_vector(), (0, 0, 4))
        sequence = cskeletonsegment.sequenceSegments(edge.getUnorientedSegments(), None)
        self.assertEqual(copy.makeEdgeBoundary3D("again", sequence).length(), 7.0)

    def test_a_surface_goes_to_one_boundary_and_survives_a_refusal(self):
        faces = self.cube.getElementFaces(self.cube.getElement(4))
        surface = cskeletonface.orientFaces(self.cube, faces, None)
        self.assertRaises(zemerror.ErrSetupError, self.cube.makeFaceBoundary, "Xmin", surface)
        self.assertEqual(surface.thisown, 1)
        boundary = self.cube.makeFaceBoundary("middle", surface)
        self.assertEqual(surface.thisown, 0)
        for giveAgain, arguments in [(self.cube.makeFaceBoundary, ("b", surface)),
                                     (cskeletonface_mod.delete_OrientedSurface, (surface,))]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s is lent to Python, which cannot free it" % surface.this):
                giveAgain(*arguments)
        del arguments
        self.assertEqual(surface.size(), 4)
        del surface
        self.assertEqual(boundary.size(), 4)
        self.assertEqual(self.cube.makeFaceBoundary("b", None, 1).getFaces(), set())
        with self.assertRaisesRegexp(TypeError, "^Type error.  Expected _OrientedSurface_p.$"):
            self.cube.makeFaceBoundary("c", self.cube)

    def test_what_a_boundary_takes_over_goes_with_it(self):
        """Once handed over, an object is refused even where it would be handed over again."""
        copy = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        copy.createPointGrid(1, 1, 1)
        copy.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
        sides = copy.getEdgeBoundaries()["XminYmin"]
        sequence = cskeletonsegment.sequenceSegments(sides.getUnorientedSegments(), None)
        surface = cskeletonface.orientFaces(copy, copy.getElementFaces(copy.getElement(4)), None)
        self.assertRaises(zemerror.ErrSetupError, copy.makeEdgeBoundary3D, "XminYmin", sequence)
        self.assertEqual(copy.makeEdgeBoundary3D("again", sequence).length(), sides.length())
        copy.makeFaceBoundary("middle", surface)
        self.assertEqual(surface.size(), 4)
        copy.destroy()
        for use in [sequence.closed, sequence.reverse, sequence.span,
                    lambda: sequence.projectedArea("z"), lambda: self.cube.makeEdgeBoundary3D("b", sequence),
                    surface.size, surface.closed, surface.normal, surface.volume,
                    lambda: self.cube.makeFaceBoundary("b", surface)]:
            with self.assertRaisesRegexp(zemerror.ErrProgrammingError, "^The object _[0-9a-f]+_"
                                         "(SegmentSequence|OrientedSurface)_p no longer exists$"):
                use()
        self.assertNotIn("b", self.cube.getEdgeBoundaries())
        self.assertNotIn("b", self.cube.getFaceBoundaries())

    def test_what_python_keeps_of_a_skeleton_goes_with_it(self):
        skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        skeleton.createPointGrid(1, 1, 1)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
        start, end = (0.1, 0.2, 0.4), (0.9, 1.8, 3.6)
        point = skeleton.enclosingElement(start).startLinearXSection(skeleton, start, end)
        step = point.next(skeleton)
        surface = cskeletonface.orientFaces(skeleton, skeleton.getElementFaces(skeleton.getElement(4)), None)
        skeleton.destroy()
        for made, use in [(point, point.getElement), (point, lambda: point.next(self.cube)),
                          (point, point.position), (step, step.done), (step, step.getElement),
                          (surface, surface.volume), (surface, surface.normal)]:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % made.this):
                use()
        self.assertTrue(point.thisown and step.thisown and surface.thisown)  # and Python frees them

    def test_an_iterator_stops_at_its_end_and_with_its_skeleton(self):
        copy = self.cube.completeCopy()
        self.assertEqual(len(set(walk(copy.beginSegments(), copy.endSegments()))), 18)
        self.assertEqual(len(set(walk(copy.beginFaces(), copy.endFaces()))), 16)
        begin, end = copy.beginFaces(), copy.endFaces()
        self.assertRaises(zemerror.ErrProgrammingError, end.increment)
        self.assertRaises(zemerror.ErrProgrammingError, end.dereference)
        copy.destroy()
        self.assertRaises(zemerror.ErrProgrammingError, begin.dereference)

    def test_objects_come_as_their_own_classes_in_lists_and_ordered_sets(self):
        cube, origin = self.cube, self.cube.getNode(0)
        diagonal = cube.findExistingSegmentByIds((5, 0, 99))
        self.assertEqual(indices(cube.getSegmentElements(diagonal)), [0, 2, 4])
        self.assertEqual(indices(cube.getNeighborNodes(origin)), [1, 2, 3, 4, 5, 6])
        self.assertIsInstance(origin.getElements()[0], cskeletonelement.CSkeletonElementPtr)
        for face in cube.getSegmentFaces(diagonal):
            uids = [segment.getUid() for segment in cube.getFaceSegments(face)]
            self.assertEqual(uids, sorted(uids))
            self.assertIn(diagonal, cube.getFaceSegments(face))
            self.assertEqual(cube.getFaceByNodeIndices(*indices(face.getNodes())[::-1]), face)
        self.assertIsNone(cube.getSegmentByNodeIndices(0, 7))
        self.assertIsNone(cube.getFaceByUid(-1))
        self.assertIsNone(origin.last_child())
        copy = self.kept(cube.completeCopy())
        self.assertEqual(origin.last_child(), copy.getNode(0))

        self.assertEqual(cube.nearestNode([0.9, 0.1, 0.1]).getIndex(), 2)
        self.assertEqual([cube.onOuterFace(nodes) for nodes in ([], [origin, cube.getNode(7)])], [1, 0])
        self.assertEqual(repr(diagonal), "Segment(%d, [%d (0, 0, 0), %d (0, 2, 4)])" % (
            diagonal.getUid(), cube.getNodeUid(0), cube.getNodeUid(5)))

    def test_boundaries_that_a_change_of_the_voxels_freed_are_built_again_when_asked_for(self):
        sample = Microstructure(self.id() + " in bins", (12, 12, 12), (1.0, 1.0, 1.0))
        self.addCleanup(sample.destroy)
        ball, _ = sample.getGroup("ball")
        ball.addPixels([iPoint(i, j, k) for i in range(12) for j in range(12) for k in range(12)
                        if (i - 5.2) ** 2 + (j - 6.1) ** 2 + (k - 4.7) ** 2 < 20])

        def grid():  # of elements about 4 voxels wide, which get eight bins of 6 voxels
            skeleton = self.kept(cskeleton2.newCSkeleton(sample, (False,) * 3))
            skeleton.createPointGrid(3, 3, 3)
            skeleton.createTetra(cskeleton2.Arrangement("middling"), 3, 3, 3)
            return skeleton

        def answers(skeleton):
            """All that the boundaries give, through every way that there is to ask for them."""
            folder, plane = self.temporaryFolder(), geometry.COrientedPlane((1, 1, 0.5), 11.0)
            found = [skeleton.getHomogeneityIndex(), skeleton.checkCategoryVolumes(1e-12)]
            found += [skeleton.getElement(i).homogeneity(skeleton)
                      for i in range(skeleton.nelements())]
            for category in range(sample.nCategories()):
                path = os.path.join(folder, str(category))
                skeleton.dumpVSB(category, path)
                skeleton.saveClippedVSB(category, plane, path)
                found += [skeleton.checkVSB(category), skeleton.clipVSBVol(category, plane)]
                found += [open(path + suffix).read() for suffix in ("", ".dat", ".lines")]
            return found

        skeleton = grid()
        deputy = self.kept(skeleton.deputyCopy())  # which shares them
        before = answers(skeleton)
        spot, _ = sample.getGroup("spot")
        spot.addPixels([iPoint(0, 0, 0), iPoint(11, 11, 11)])
        changed = answers(skeleton)
        self.assertNotEqual(changed[0], before[0])
        self.assertEqual(changed, answers(grid()))
        self.assertEqual(answers(deputy), changed)
        spot.clear()
        self.assertEqual(answers(skeleton), before)
        self.assertEqual(answers(deputy), before)

    def test_the_boundary_of_a_category_is_drawn(self):
        group, _ = self.sample.getGroup("corner")
        group.addPixels([iPoint(3, 0, 0)])
        canvas = ghostzemcanvas.GhostZEMCanvas()
        canvas.set_view(view.View((0, 0, 10), (0, 0, 0), (0, 1, 0), 30, 1000, 1000), True)
        layer = canvaslayers.LineSegmentLayer(canvas, "boundary")
        self.cube.drawVoxelSetBoundary(layer, 1)
        _, box = layer.visibleBoundingBox(canvas.get_renderer())
        self.assertEqual((box.xmin(), box.xmax(), box.ymin(), box.ymax()), (0.75, 1, 0, 0.5))
        self.assertRaises(zemerror.ErrBadIndex, self.cube.drawVoxelSetBoundary, layer, 2)

    def test_measures_come_in_three_units(self):
        sample, element = self.sample, self.cube.getElement(4)
        self.assertAllClose([element.volume(), element.volumeInVoxelUnits(sample),
                             element.volumeInFractionalUnits(sample)], [8 / 3., 64 / 3., 1 / 3.])
        face = self.cube.getFaceByNodeIndices(0, 1, 5)
        self.assertAllClose([face.area(), face.areaInVoxelUnits(sample),
                             face.areaInFractionalUnits(sample)], [4, 8, 0.5])
        segment = self.cube.getSegmentByNodeIndices(0, 4)
        self.assertAllClose([segment.length(), segment.lengthInVoxelUnits(sample),
                             segment.lengthInFractionalUnits(sample)], [2, 4, 1])

    def test_an_object_keeps_its_group_names_sorted(self):
        node = self.cube.getNode(0)
        for name in "b", "c", "a", "b":
            node.add_group_to_local(name)
        node.remove_group_from_local("c")
        self.assertEqual((node.groupNames(), node.is_in_group("c")), (["a", "b"], 0))

    def test_a_sheriff_lasts_as_long_as_its_deputies(self):
        nodes = cskeletonnode2.get_globalNodeCount()
        sheriff = cskeleton2.newCSkeleton(self.sample, (False,) * 3)
        sheriff.addNode((0.5, 0, 1))
        first = sheriff.deputyCopy()
        second = cskeleton2.newCDeputySkeleton(first)
        self.assertEqual(map(repr, sheriff.getDeputyList()), [repr(first), repr(second)])
        sheriff.destroy()
        node = second.getNode(0)
        self.assertEqual(first.moveNodeBy(node, (0.25, 1, 1)), 1)
        self.assertEqual(repr(node), "Node (0.75, 0, 2) %d 0" % node.getUid())
        first.destroy()
        self.assertEqual(tuple(node.position()), (0.5, 0, 1))
        second.destroy()
        self.assertEqual(cskeletonnode2.get_globalNodeCount(), nodes)

    def test_python_cannot_free_the_time_stamp_that_it_is_lent(self):
        before = repr(self.cube.getTimeStamp())
        for stamp in [self.cube.getTimeStamp(), timestamp.cvar.timeZero]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "The object %s is lent to Python, which cannot free it" % getattr(stamp, "this", stamp)):
                timestamp_mod.delete_TimeStamp(stamp)
        self.assertEqual(repr(self.cube.getTimeStamp()), before)

    def test_the_time_stamp_that_python_is_lent_goes_with_its_skeleton(self):
        skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        stamp = skeleton.getTimeStamp()
        skeleton.destroy()
        for use in [stamp.time, stamp.increment, stamp.__repr__, lambda: stamp.__cmp__(timestamp.cvar.timeZero)]:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % stamp.this):
                use()

    def test_a_surface_takes_its_start_face_over_once(self):
        count = cskeletonface.get_globalOrientedFaceCount()
        element = self.cube.getElement(4)
        faces, nodes = self.cube.getElementFaces(element), element.getNodes()
        start = self.cube.createOrientedFace(nodes[0], nodes[1], nodes[3])
        self.assertIsNone(cskeletonface.orientFaces(self.cube, [], start))
        surface = cskeletonface.orientFaces(self.cube, faces, start)
        outwards = start.get_direction_vector()
        surface.reverse()
        self.assertEqual(start.get_direction_vector(), tuple(-x for x in outwards))
        second = cskeletonface.orientFaces(self.cube, faces, start)
        self.assertAllClose([surface.volume(), second.volume()], [-8 / 3.] * 2)
        del surface, second
        self.assertEqual(cskeletonface.get_globalOrientedFaceCount(), count)

    def test_segments_are_sequenced(self):
        segments = [self.cube.getSegmentByNodeIndices(*ends) for ends in (0, 4), (0, 1)]
        self.assertEqual(tuple(cskeletonsegment.sequenceSegments(segments, None).span()), (0, 2, -4))
        self.assertIsNone(cskeletonsegment.sequenceSegments(segments, self.cube.getNode(0)))

    def test_vtk_objects_and_the_center_come_as_pointers(self):
        element = self.cube.getElement(0)
        for result, name in [(element.center(), "Coord"), (element.getCellType(), "VTKCellType"),
                             (element.getPointIds(), "vtkIdListPtr"),
                             (self.cube.getPoints(), "vtkPointsPtr"),
                             (self.cube.getElementNeighbors(element), "ConstCSkeletonElementSet")]:
            self.assertTrue(result.this.endswith("_%s_p" % name), result.this)
        # The cell's own point ids are 0 to 3, which in this skeleton are no element's.
        self.assertIsNone(self.cube.findElement(element.getVtkCell()))

    def test_wrong_arguments_are_refused(self):
        cube, node = self.cube, self.cube.getNode(0)
        for call, text in [
            (lambda: cube.createTetra("middling", 1, 1, 1), "Type error in TetArrangement* typemap."),
            (lambda: cskeleton2.newCSkeleton(self.sample, [True] * 3),
             "Type error in boolDIMArray typemap. Python tuple required."),
            (lambda: node.moveTo([0, 0, 0]),
             "Type error in doubleDIMArray typemap. Python tuple required."),
            (lambda: cube.onOuterFace((node,)),
             "Error in CSkeletonNodeVector* typemap.  Python list required."),
            (lambda: cube.findExistingFaceByIds(3),
             "Type error in vector<int>* typemap. Python sequence of Ints required."),
            (lambda: cube.loadElement((0, 1, 2, 3.0)),
             "Type error in loadElement. Python tuple of 4 Ints required."),
            (lambda: cube.checkExteriorFaces([node]), "Type error in argument 2 of "
             "CSkeletonBase_checkExteriorFaces. Expected _CSkeletonFace_p."),
        ]:
            with self.assertRaisesText(TypeError, text):
                call()
        for call in [lambda: cube.getNode(8), lambda: cube.getElementUid(-1),
                     lambda: cube.getPeriodicity(3), lambda: cube.findExistingFaceByIds([0, 1]),
                     lambda: cube.loadElement((0, 1, 2, 8)), lambda: node.getElement(4),
                     lambda: cube.getSegmentByNodeIndices(0, 1).getElement(cube, 1)]:
            self.assertRaises(zemerror.ErrBadIndex, call)


if __name__ == "__main__":
    zemtest.main()
