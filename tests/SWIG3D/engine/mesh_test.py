"""Meshes, their elements and their history, as the modules show them."""
import ctypes
import os
import subprocess
import sys

import zemtest
from radare.SWIG.common import coord, lock, zemerror
from radare.SWIG.engine import (cskeleton2, edge, edgeset, element, entiremeshsubproblem, femesh, mastercoord,
                                masterelement, masterelement_mod, meshdatacache, smallsystem, zemerror2)
from radare.SWIG.engine.elements import tet10, tri6
from radare.common.microstructure import Microstructure
from radare.common.primitives import Point
from radare.engine.problem import Displacement, Heat_Eqn, Temperature


def walk(iterator, current, step="increment"):
    while not iterator.end():
        yield getattr(iterator, current)()
        getattr(iterator, step)()


def xyz(point):
    return [point[axis] for axis in range(3)]


class MeshTest(zemtest.TestCase):
    def setUp(self):
        tet10.tet10_4init()
        tri6.tri6init()
        self.sample = Microstructure(self.id(), (1, 1, 1), (1.0, 2.0, 3.0))
        self.skeleton = skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(skeleton.destroy)
        skeleton.createPointGrid(1, 1, 1)
        skeleton.createTetra(cskeleton2.Arrangement("middling"), 1, 1, 1)
        self.mesh = femesh.FEMesh(skeleton)
        skeleton.populate_femesh(self.mesh, masterelement.getMasterElementByName("TET4_10"))
        self.bulk = self.mesh.getElement(0)
        self.corners = [self.bulk.getCornerNode(i) for i in range(4)]

    def face(self):
        face = masterelement.getMasterElementByName("T6_6").buildFaceBoundary(self.corners[:3], self.bulk)
        self.mesh.addInterfaceElement(face)
        return face

    def test_nodes_and_elements(self):
        far = self.mesh.newMapNode(coord.Coord(9, 9, 9))
        nodes = list(walk(self.mesh.node_iterator(), "node", "next"))
        self.assertEqual([node.classname() for node in nodes], ["FuncNode"] * 26 + ["Node"])
        self.assertEqual((list(far), far.index()), ([9, 9, 9], 26))
        self.assertEqual(self.mesh.closestNode(coord.Coord(8, 8, 8), 0).this, far.this)
        self.assertRaises(TypeError, self.mesh.newFuncNode, (1, 2, 3))

        elements = list(walk(self.mesh.element_iterator(), "element", "next"))
        points = [point for each in elements for point in each.integration_points(2)]
        self.assertAlmostEqual(sum(p.weight() * p.coord()[2] for p in points), 6 * 1.5)
        self.assertRaises(zemerror.ErrBadIndex, self.mesh.getElement, 5)

    def test_a_boundary_element_is_freed_by_python_until_a_mesh_takes_it_over(self):
        triangle, edge3, line = (masterelement.getMasterElementByName(name) for name in ("T6_6", "D3_3", "D2_2"))
        for build, taken in [(lambda: triangle.buildFaceBoundary(self.corners[:3], self.bulk), True),
                             (lambda: edge3.buildEdgeBoundary(self.corners[:2], self.bulk), True),
                             (lambda: line.buildLite([Point(0, 0, 0), Point(1, 0, 0)]), False)]:
            made = build()
            this = made.this
            self.assertEqual(made.thisown, 1)
            del made
            with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % this):
                element.ElementBasePtr(this).nnodes()
            if taken:
                made = build()
                self.mesh.addInterfaceElement(made)
                self.assertEqual(made.thisown, 0)
                with self.assertRaisesText(zemerror.ErrProgrammingError,
                                           "The object %s is lent to Python, which cannot free it" % made.this):
                    type(made)._delete(made)
                self.assertEqual(made.nnodes(), made.masterelement().nnodes())  # the mesh's, still usable

    def test_an_interface_element_joins_a_mesh_once(self):
        face = self.face()
        self.assertRaises(zemerror.ErrProgrammingError, self.mesh.addElement, face)
        self.assertEqual(face.get_index(), 5)
        self.assertEqual(self.mesh.getElementShapeCounts(),
                         {"Tetrahedron": 5, "Triangle": 1, "Quadrilateral": 0, "Line": 0})
        face.setBackBulk(self.bulk)
        self.assertEqual(face.getFrontBulk().this, self.bulk.this)

        self.assertEqual([node.index() for node in walk(face.cornernode_iterator(), "node")],
                         [node.index() for node in self.corners[:3]])
        normal, = element.findNormals(face, [face.center()])
        self.assertAllClose(normal.value_list(), xyz(element.findNormal(face, face.center())))

        faces = edgeset.FaceSet(self.mesh)
        faces.add(face, 5)
        self.assertEqual(list(walk(faces.__iter__(), "reversed")), [1])
        indices = [node.index() for node in faces.getNodes()]
        self.assertEqual(indices, sorted(node.index() for node in walk(face.node_iterator(), "node")))

    def test_shape_functions_at_a_gauss_point(self):
        point = self.bulk.integration_points(2)[1]
        nodes, position, slope = self.bulk.funcnode_iterator(), 0, 0
        for node in walk(nodes, "funcnode"):
            position += nodes.shapefunction(point) * node[1]
            slope += nodes.dshapefunction(1, point) * node[1]
        self.assertAllClose([position, slope], [point.coord()[1], 1])

    def test_the_reduction_that_python_sets_lowers_every_rule(self):
        settings = masterelement_mod.cvar
        self.addCleanup(setattr, settings, "integration_reduction", 0)
        for reduction, npoints in [(0, 46), (3, 14), (20, 1)]:
            settings.integration_reduction = reduction
            points = self.bulk.integration_points(8)
            self.assertEqual(len(points), npoints)
            self.assertAlmostEqual(sum(p.weight() for p in points), self.bulk.span())

    def test_an_undefined_field_has_zero_outputs_and_no_entries(self):
        class Axis(object):
            def index(self):
                return 2

        points = [mastercoord.MasterCoord(0.1, 0.2, 0.3)] * 2
        values = (self.bulk.outputFields(self.mesh, Temperature, points) +
                  self.bulk.outputFieldDerivs(self.mesh, Temperature, Axis(), points))
        self.assertEqual([(value.value(), value.thisown) for value in values], [(0, 1)] * 4)
        scalar = Temperature.componenttype()
        for call in [lambda: Temperature.value(self.mesh, self.corners[0], 0),
                     lambda: Heat_Eqn.nodaleqn(self.corners[0], 0),
                     lambda: smallsystem.SmallSystem(1, 10).get_mass_matrix_element(
                         scalar, Temperature, scalar, self.bulk.funcnode_iterator())]:
            self.assertRaises(zemerror2.ErrNoSuchField, call)

    def test_values_reach_dofs_outputs_and_element_systems(self):
        whole = entiremeshsubproblem.CEntireMeshSubProblem()
        whole.set_mesh(self.mesh)
        whole.define_field(Displacement)
        node, other = self.corners[1:3]
        self.assertEqual([node.fieldDefCount(Displacement), node.hasField(Temperature),
                          self.mesh.getFieldSetByID(node.fieldSetID())], [1, 0, ["Displacement"]])
        Displacement.setvalue(self.mesh, node, 2, 1.5)
        dof = Displacement.dof(node, 2)
        dof.increment(self.mesh, 0.25)
        self.assertEqual([Displacement.value(self.mesh, node, 2), dof.value(self.mesh),
                          self.mesh.get_dofvalue(dof.dofindex())], [1.75] * 3)
        self.assertNotEqual(Displacement.dof(other, 2).dofindex(), dof.dofindex())
        Displacement.setValueFromOutputValue(self.mesh, other, Displacement.output(self.mesh, node))
        self.assertEqual(Displacement.output(self.mesh, other).valuePtr().value_list(), [0, 0, 1.75])
        self.assertRaises(zemerror.ErrBadIndex, Displacement.value, self.mesh, node, 3)

        system = smallsystem.SmallSystem(3, 30)
        y, z = Displacement.getIndex("y"), Displacement.getIndex("z")
        nodes = self.bulk.funcnode_iterator()
        nodes.increment()
        blocks = ["stiffness", "damping", "mass", "force_deriv"]
        for x in [1.5, 2.0]:
            system.add_stiffness_matrix_element(y, Displacement, z, nodes, x)
        system.add_mass_matrix_element(y, Displacement, y, nodes, 4)
        entries = [getattr(system, "get_%s_matrix_element" % block)(y, Displacement, component, at)
                   for block in blocks for component in [y, z] for at in [nodes, self.bulk.funcnode_iterator()]]
        self.assertEqual(entries, [0, 0, 3.5, 0] + [0] * 4 + [4, 0, 0, 0] + [0] * 4)

    def test_edges_and_position_only_elements(self):
        a, b = self.corners[1:3]
        middle, = edge.Edge(self.bulk, a, b).position_([0.5])
        self.assertAllClose(xyz(coord.CoordPtr(middle)), [(p + q) / 2 for p, q in zip(a, b)])
        coord.CoordPtr._delete(middle)
        self.assertIsNone(edge.BoundaryEdge(None, 3).element())

        line = masterelement.getMasterElementByName("D2_2")
        lite = line.buildLite([Point(0, 0, 0), Point(3, 4, 0)])
        self.assertEqual((repr(lite), lite.span()), ("D2_2 (0, 0, 0) (3, 4, 0)", 5))
        self.assertAllClose(lite.to_master((3, 4, 0)), [1, 0, 0])
        self.assertRaises(zemerror.ErrProgrammingError, line.buildLite, [])

    def test_the_complaints_of_conversions(self):
        segment = edge.Edge(self.bulk, *self.corners[:2])
        line = masterelement.getMasterElementByName("D2_3")
        for call, text in [
            (lambda: segment.position_(0.5), "Error in vector<double>* typemap. Expected a sequence of numbers!"),
            (lambda: segment.position_([1L]), "Error in vector<double>* typemap.  Expected a sequence of numbers."),
            (lambda: element.findNormals(self.bulk, ()), "Error in MasterCoordVec* typemap.  Python list required."),
            (lambda: line.buildEdgeBoundary((), self.bulk), "TypeError in NodeVec typemap.  Python list required."),
            (lambda: self.bulk.from_master((1, 2)),
             "Type error in MasterCoord *Point typemap.  Argument must have 0, 1, and 2 components."),
        ]:
            with self.assertRaisesText(TypeError, text):
                call()
        self.assertRaises(AttributeError, element.findNormals, self.bulk, [7])

    def test_what_the_mesh_was_lent_may_be_freed_first(self):
        cache, rwlock = meshdatacache.MemoryDataCache(), lock.RWLock()
        self.mesh.set_rwlock(rwlock)
        self.mesh.setDataCache(cache)
        for time in [1, 3]:
            self.mesh.setCurrentTime(time)
            self.mesh.cacheCurrentData()
        self.mesh.restoreCachedData(2)
        self.mesh.releaseCachedData()
        self.assertEqual((self.mesh.cachedTimes(), self.mesh.getCurrentTime()), ([1, 3], 2))
        # A reader of one time cannot wait for itself to let go of it.
        self.mesh.restoreCachedData(1)
        for call in [lambda: self.mesh.restoreCachedData(3), self.mesh.restoreLatestData]:
            with self.assertRaisesText(zemerror.ErrProgrammingError,
                                       "Other data was restored before the data being read was released"):
                call()
        self.mesh.restoreCachedData(1)  # the same time joins the readers
        for _ in range(2):
            self.mesh.releaseCachedData()
        with self.assertRaisesText(zemerror.ErrProgrammingError, "Cached data was released without being restored"):
            self.mesh.releaseCachedData()
        self.mesh.restoreLatestData()
        self.mesh.releaseCachedData()
        del cache, rwlock
        self.assertEqual((self.mesh.cachedTimes(), self.mesh.getCurrentTime()), ([], 3))
        self.assertIsNone(self.mesh.get_rwlock())

    def test_a_dof_that_its_mesh_removed_refuses_calls(self):
        whole = entiremeshsubproblem.CEntireMeshSubProblem()
        whole.set_mesh(self.mesh)
        whole.define_field(Temperature)
        dof = Temperature.dof(self.corners[0], 0)
        whole.undefine_field(Temperature)
        with self.assertRaisesText(zemerror.ErrProgrammingError, "The object %s no longer exists" % dof.this):
            dof.dofindex()
        whole.define_field(Temperature)  # which may reuse the removed one, under a new name
        self.assertEqual(Temperature.dof(self.corners[0], 0).value(self.mesh), 0)

    def test_what_python_keeps_of_a_freed_mesh_refuses_to_reach_into_it(self):
        whole = entiremeshsubproblem.CEntireMeshSubProblem()
        whole.set_mesh(self.mesh)
        whole.define_field(Temperature)
        dof = Temperature.dof(self.corners[0], 0)
        segment = edge.Edge(self.bulk, *self.corners[:2])
        node, iterator, end = self.corners[0], self.mesh.node_iterator(), list(segment.endpt())
        corners = self.bulk.cornernode_iterator()
        face = masterelement.getMasterElementByName("T6_6").buildFaceBoundary(self.corners[:3], self.bulk)
        point = self.bulk.integration_points(1)[0]
        # Sets of no mesh, or of another one, whose elements go with this mesh.
        chain, faces = edgeset.EdgeSet(None), edgeset.FaceSet(femesh.FEMesh(self.skeleton))
        chain.add(self.bulk, 0)
        faces.add(face, 0)
        chainStep, faceStep = chain.__iter__(), faces.__iter__()
        del self.mesh  # and with it its nodes and elements
        self.assertEqual(list(segment.endpt()), end)
        for use, text in [
            (segment.order, "The edge's element does not exist"),
            (lambda: segment.position_([0.5]), "The edge's element does not exist"),
            (iterator.node, "The iterator's mesh does not exist"),
            (node.index, "The object %s no longer exists" % node.this),
            (self.bulk.nnodes, "The object %s no longer exists" % self.bulk.this),
            (corners.node, "The object %s no longer exists" % corners.this),
            (face.nnodes, "The object %s no longer exists" % face.this),  # made of its nodes
            (chain.ndlist, "An element of the set does not exist"),
            (chainStep.part, "An element of the set does not exist"),
            (faces.getNodes, "An element of the set does not exist"),
            (faceStep.reversed, "An element of the set does not exist"),
            (dof.dofindex, "The object %s no longer exists" % dof.this),
            (point.weight, "The object %s no longer exists" % point.this),
            (point.mastercoord, "The object %s no longer exists" % point.this),
        ]:
            with self.assertRaisesText(zemerror.ErrProgrammingError, text):
                use()
        type(corners)._delete(corners)  # which Python owns still, and frees
        corners.thisown = 0

    def test_dumps_are_appended(self):
        path = os.path.join(self.temporaryFolder(), "dofs")
        self.mesh.dumpDoFs(path)
        self.mesh.dumpDoFs(path)
        self.assertEqual(open(path).read(), "FEMesh::dumpDoFs: \n" * 2)
        self.assertRaises(zemerror.ErrUserError, self.mesh.dumpDoFs, os.path.join(path, "below"))

    def test_cache_files_go_when_the_process_ends(self):
        folder = self.temporaryFolder()
        subprocess.check_call([sys.executable, "-B", __file__, "--leave-a-cache"], env=dict(os.environ, ZEMTMP=folder))
        self.assertEqual(os.listdir(folder), [])

    def test_a_child_of_fork_leaves_its_parents_cache_files_alone(self):
        # Neither when it empties its copy of the cache nor when it exits.
        folder = self.temporaryFolder()
        os.environ["ZEMTMP"] = folder
        self.addCleanup(os.environ.pop, "ZEMTMP")
        cache = meshdatacache.DiskDataCache()
        self.mesh.setDataCache(cache)
        for time in [1, 3]:
            self.mesh.setCurrentTime(time)
            self.mesh.cacheCurrentData()
        files = sorted(os.listdir(folder))
        child = os.fork()
        if child == 0:
            try:
                self.mesh.clearDataCache()
                ctypes.CDLL(None).exit(0)  # with the C library's handlers at exit
            finally:
                os._exit(1)
        self.assertEqual(os.waitpid(child, 0)[1], 0)
        self.assertEqual(sorted(os.listdir(folder)), files)
        self.mesh.restoreCachedData(2)
        self.mesh.releaseCachedData()
        self.mesh.clearDataCache()
        self.assertEqual(os.listdir(folder), [])


def leaveACache():
    sample = Microstructure("sample", (1, 1, 1), (1.0, 1.0, 1.0))
    mesh = femesh.FEMesh(cskeleton2.newCSkeleton(sample, (False, False, False)))
    cache = meshdatacache.DiskDataCache()
    cache.thisown = 0
    mesh.setDataCache(cache)
    mesh.cacheCurrentData()
    assert len(os.listdir(os.environ["ZEMTMP"])) == 1


if __name__ == "__main__":
    if sys.argv[1:] == ["--leave-a-cache"]:
        leaveACache()
    else:
        zemtest.main()
