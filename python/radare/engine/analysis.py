"""The steps of a static solve, which examples, tests and benchmarks share.

    heat = Analysis(mesh, [(problem.Temperature, problem.Heat_Eqn)])
    heat.fix(problem.Temperature, 0, onPlane(0, 0.0), 0.0)
    heat.fix(problem.Temperature, 0, onPlane(0, 1.0), 1.0)
    heat.assemble()
    heat.solve(1e-10)
    conductance = heat.energy()
"""
from __future__ import absolute_import

import functools
import time
import weakref
from collections import namedtuple

from radare.SWIG.common import doublevec, zemerror
from radare.SWIG.engine import (boundarycond, cconjugate, cmatrixmethods, cnonlinearsolver,
                                compoundsubproblem, diagpre, entiremeshsubproblem, femesh,
                                fieldindex, pixelgroupsubproblem)
from radare.SWIG.engine import zemerror2
from radare.common import holds, stopping
from radare.engine import materialmanager

SolverResult = namedtuple("SolverResult", "iterations residual seconds")


def onPlane(axis, level, tolerance=1e-12):
    """A region for fix and tie: the points with that coordinate along that axis."""
    return lambda position: abs(position[axis] - level) < tolerance


def componentIndex(quantity, component):
    """The index of one component of a scalar or vector field or equation."""
    if quantity.ndof() == 1:
        return fieldindex.ScalarFieldIndex()
    return fieldindex.VectorFieldIndex(component)


def _holding(step):
    """The step, run while it holds the analysis's objects, which its callbacks may not use
    meanwhile."""

    @functools.wraps(step)
    def heldStep(self, *arguments, **keywords):
        # What it holds, it takes at once, the materials that the mesh picked up included; those
        # that it picks up meanwhile are few and rare.
        self._adopted()
        with holds.held(self._keys()), holds.held(self._adopted()), holds.using(self._keys()):
            return step(self, *arguments, **keywords)

    return heldStep


def _reading(step):
    """The step, which only reads the analysis's objects, run while it holds them shared: its
    callbacks, and those of another step that it is called from, may read them too."""

    @functools.wraps(step)
    def sharedStep(self, *arguments, **keywords):
        with holds.held([], shared=self._keys()):
            return step(self, *arguments, **keywords)

    return sharedStep


def _valued(step):
    """The step, held, and run with the analysis's own values in the mesh's fields, which it
    reads or writes."""

    def withValues(self, *arguments, **keywords):
        self._requireMembers()
        self._takeValues()
        try:
            return step(self, *arguments, **keywords)
        finally:
            self._keepValues()

    return _holding(functools.wraps(step)(withValues))


_READS_VOXELS = (pixelgroupsubproblem.CPixelGroupSubProblemPtr,
                  compoundsubproblem.CUnionSubProblemPtr, compoundsubproblem.CIntersectionSubProblemPtr,
                  compoundsubproblem.CXorSubProblemPtr, compoundsubproblem.CComplementSubProblemPtr)

# A subproblem's hash, its object's id -> the analysis that numbers it, while that lives.
_numbering = weakref.WeakValueDictionary()

# A mesh, by its address -> the analysis that wrote the mesh's values last, under the mesh's hold,
# while it lives: the record of a mesh goes with the last analysis that wrote its values, which
# keeps the record as small as the analyses that live.
_writers = weakref.WeakValueDictionary()


class Analysis(object):
    """A static solve of some unknowns, each a field and the equation that is solved for it.

    Making it activates the unknowns, prepares the materials with every property active that can be
    computed, and makes an empty system. A subproblem may come with further fields defined; it is
    the whole mesh if none is given. A subproblem is one living analysis's: making another of it
    raises ErrUserError. Its fields are defined over the nodes of the elements that the subproblem
    has at the making, and every step raises ErrSetupError while it has others (a pixel group's
    voxels changed, say): the analysis must be made again, of a new subproblem.

    It keeps the mesh's materials, so that none is freed while it lives, and each assembly uses
    the materials that the subproblem's elements have then, with their properties as they are
    then: a material new to them is prepared, and one that was given properties since it was
    prepared is prepared anew. A solve, or an energy, of a system that was not assembled since it
    was made, since its materials changed or since the elements of a mesh were given their
    materials anew (refreshMaterials) assembles it first.

    Its fixed values and its solution are its own: fix, assemble, solve and energy begin by
    putting them back into the mesh's fields if another analysis of the mesh wrote its own there
    since, and keep what they leave there. Two analyses of one mesh, each with its own
    conditions, each answer from theirs, whichever ran last. Values that the user writes into the
    mesh directly stay there until another analysis runs one of those on it.

    Every step, making it included, holds the mesh, which the subproblem and the system live in,
    and its materials, which it prepares and reads (radare.common.holds): a step of another
    thread on any of them waits until it ends, so that two threads may drive one analysis, or two
    analyses of one mesh, each step whole. The mesh's hold is its microstructure's, which every
    call of the libraries on the microstructure, its groups, skeletons and meshes takes: a change
    of the voxels' groups or materials comes before a step or after it. A callback of a step (a
    progress, a region, a condition) that runs a step of an analysis of the same mesh or
    materials, or changes them, or anything of their microstructure, raises ErrUserError that they
    are busy, on its own thread, through stopping.run or on the thread that waits for the step
    alike; one that only reads them goes on.
    """

    def __init__(self, mesh, unknowns, subproblem=None):
        self.mesh, self.unknowns = mesh, list(unknowns)
        self.subproblem = subproblem or entiremeshsubproblem.CEntireMeshSubProblem()
        self._assembled = False
        # Whoever holds the names waits for nothing meanwhile, so that a step that reads them while
        # it holds its materials never waits for ever.
        with holds.held([holds.meshKey(mesh), materialmanager.NAMES]):
            self._materials = list(mesh.getAllMaterials())
            self._claim()
        try:
            with holds.held(self._keys()), holds.held(self._adopted()), holds.using(self._keys()):
                self._begin()
                # What its fixes begin with: the mesh's values, which are its own until another
                # analysis writes its own (and an analysis of a mesh freed before at that address
                # wrote no values of this one).
                self._keepValues()
        except BaseException:
            _numbering.pop(hash(self.subproblem), None)
            raise

    def _claim(self):
        """Makes the subproblem this analysis's. Each numbers its subproblem for its own unknowns
        and keeps its system in that numbering, which another's numbering of the same object would
        change under it."""
        if _numbering.get(hash(self.subproblem)) is not None:
            raise zemerror.ErrUserError(
                "The subproblem is another analysis's, which numbers it for its own unknowns: give "
                "each analysis a subproblem of its own")
        _numbering[hash(self.subproblem)] = self

    def _keys(self):
        return ([holds.meshKey(self.mesh, self._readsVoxels())]
                + [holds.materialKey(each) for each in self._materials])

    def _readsVoxels(self):
        """Whether the subproblem may choose its elements by their voxels at each step, reading the
        microstructure's groups and categories and bringing the skeleton's homogeneities up to
        date: a pixel group's, and a compound, which may be of one."""
        return isinstance(self.subproblem, _READS_VOXELS)

    def _adopted(self):
        """The keys of the materials that the mesh was given since (by refreshMaterials, say),
        which it keeps from now on as it keeps those that it was made with."""
        # The mesh is held with the names, so that whoever holds them waits for nothing meanwhile.
        with holds.held([holds.meshKey(self.mesh), materialmanager.NAMES]):
            new = [each for each in self.mesh.getAllMaterials() if each not in self._materials]
        self._materials.extend(new)
        return [holds.materialKey(each) for each in new]

    def _takeValues(self):
        """Puts the values that it left in the mesh's fields back, if another analysis wrote
        there since: one that lives, or one that has gone, whose record went with it.

        The mesh's values are nobody's until the step keeps them: a child of fork, which forgets
        the step, finds each analysis's own in its record, and every analysis puts them back."""
        key = holds.objectKey("the mesh", self.mesh)
        writer = _writers.pop(key, None)
        if writer is not self:
            # Every value, the tied ones too: a solve's write leaves those to the solve, which
            # marks them again.
            self.subproblem.clear_slaveDoFs()
            self.subproblem.set_meshdofs(self._values)

    def _keepValues(self):
        self._values = self.subproblem.get_meshdofs()
        _writers[holds.objectKey("the mesh", self.mesh)] = self

    def _begin(self):
        mesh = self.mesh
        self.subproblem.set_mesh(mesh)
        pairs = []
        for field, equation in self.unknowns:
            self.subproblem.define_field(field)
            self.subproblem.activate_field(field)
            self.subproblem.activate_equation(equation)
            pairs.extend(cconjugate.CConjugatePair(equation, componentIndex(equation, i), field,
                                                   componentIndex(field, i))
                         for i in range(field.ndof()))
        self._prepareMaterials()
        self.subproblem.set_equation_mapping(pairs)
        self.subproblem.mapFields()
        self.system = self.subproblem.new_linear_system(0.0)
        self.nonlinearSolver = cnonlinearsolver.CNonlinearSolver(0)
        self._ties = []
        self._placed = None  # the subproblem's function nodes and their positions, once asked for
        # The subproblem's elements when it was numbered.
        self._members = self._membersNow()

    def _membersNow(self):
        """The indices of the subproblem's elements, or None for the whole mesh, which has them
        all."""
        if isinstance(self.subproblem, entiremeshsubproblem.CEntireMeshSubProblemPtr):
            return None
        indices, iterator = [], self.subproblem.element_iterator()
        while not iterator.end():
            indices.append(iterator.element().get_index())
            iterator.next()
        return indices

    def _requireMembers(self):
        """Raises ErrSetupError if the subproblem's elements are others than those that it was
        numbered for, as where a pixel group's voxels have changed: its fields are defined, and its
        system made, over those elements' nodes."""
        if self._members is not None and self._membersNow() != self._members:
            raise zemerror.ErrSetupError(
                "The subproblem's elements have changed since the analysis was made, which defined "
                "its fields over their nodes: make a new analysis, of a new subproblem")

    def _prepareMaterials(self):
        # material -> (its revision when it was prepared, whether it adds to the system)
        self._prepared = {}
        self._lastRefresh = None  # of the meshes' materials, when they were read
        self._refresh()

    def _refresh(self):
        """Prepares the subproblem's materials that are new to it, and anew those that were given
        properties since they were prepared."""
        self._follow()
        for material in self._stale():
            self._assembled = False
            self._prepared[material] = (material.revision, self._prepare(material))

    def _follow(self):
        """Makes the prepared materials those that the subproblem's elements have now, and the
        system one to assemble again if any element may have another material since it was
        assembled."""
        refresh = femesh.lastMaterialRefresh()
        if refresh != self._lastRefresh:
            self._assembled = False
            self._lastRefresh = refresh
        materials = self.subproblem.getMaterials()
        if not materials:
            # A system with nothing in it would be all zero, and its solution whatever the
            # conditions make it.
            raise zemerror.ErrSetupError("No element of the subproblem has a material")
        if set(materials) != set(self._prepared):
            self._assembled = False
            self._prepared = dict((each, self._prepared.get(each, (None, False)))
                                  for each in materials)

    def _stale(self):
        return [material for material, (revision, _) in self._prepared.items()
                if revision != material.revision]

    def _prepare(self, material):
        """Whether the material adds to the system. A property that is not cached as active adds
        nothing, and its tensors are zero until it is precomputed."""
        if not material.self_consistent():
            raise zemerror2.ErrBadMaterial(material.name())
        subproblem, adds = self.subproblem, False
        material.cprecompute(subproblem)
        for each in material.properties:
            active = each.is_computable(subproblem)
            subproblem.cache_active_prop(each, active)
            adds = adds or active and _addsTo(each.registration(), subproblem)
        for each in material.properties:
            each.c_precompute(self.mesh)
        return adds

    @_reading
    def funcnodes(self, where=lambda position: True):
        """The subproblem's function nodes whose positions, given to the region as tuples (x, y, z),
        are in it."""
        self._requireMembers()
        return self._funcnodes(where)

    def _funcnodes(self, where):
        return [node for node, position in self._placedNodes() if where(position)]

    def _placedNodes(self):
        # Each fix and tie asks for all nodes, and a node costs a few calls into the libraries. The
        # positions are Points, which are tuples (x, y, z).
        if self._placed is None:
            nodes, iterator = [], self.subproblem.funcnode_iterator()
            node, step, end = iterator.node, iterator.next, iterator.end
            try:
                while not end():
                    nodes.append(node())
                    step()
                self._placed = [(each, each.position()) for each in nodes]
            except MemoryError:
                # A large mesh's nodes fill much of the interpreter's memory, which the exception
                # needs on its way out, and so do the steps that it ends: they go first.
                del nodes[:]
                raise
        return self._placed

    @_valued
    def fix(self, field, component, where, value):
        """A Dirichlet condition on one component of one of the unknowns."""
        equation = self._equationOf(field)
        mesh, system = self.mesh, self.system
        for node in self._funcnodes(where):
            field.setvalue(mesh, node, component, value)
            system.fixdof(field.dof(node, component))
            system.fixeqn(equation.nodaleqn(node, component))

    @_holding
    def tie(self, field, component, where, profile):
        """Makes the nodes there float together, each above the first by as much as its profile,
        a function of the position, is. The field's time derivative must not be defined."""
        self._requireMembers()
        rate = field.time_derivative()
        if rate is not None and self.subproblem.is_defined_field(rate):
            raise zemerror.ErrSetupError("A static tie cannot float the time derivative of "
                                         + field.name())
        nodes = self._funcnodes(where)
        if not nodes:
            raise zemerror.ErrSetupError("There are no nodes to tie")
        self._ties.append((field, component, nodes, profile))

    @_holding
    def load(self, flux, faces, condition):
        """A Neumann condition: condition(x, y, z, t, nx, ny, nz) is the tuple of the flux's normal
        components on the faces."""
        self._requireMembers()
        application = boundarycond.NeumannBCApp(self.subproblem, self.system, flux, faces)
        application.integrate(lambda data, *where: data(*where), condition, self.system.time())

    @_holding
    def force(self, field, component, node, value):
        """A force on one component of the equation that is solved for the field, at one node."""
        self._requireMembers()
        boundarycond.applyForceBC(self.subproblem, self.system, self._equationOf(field), node,
                                  component, value)

    @_valued
    def assemble(self):
        """Raises ErrInterrupted if it is stopped."""
        stopping.run(self._assemble)

    @_valued
    def solve(self, tolerance=1e-12, maxiter=20000):
        """By conjugate gradients with Jacobi's preconditioner; the mesh gets the solution. The
        result's seconds are those of the preconditioner and the solver. Raises ErrInterrupted if
        it is stopped, and the mesh keeps its values."""
        return stopping.run(self._solve, tolerance, maxiter)

    def _assemble(self):
        self._refresh()
        if not any(adds for _, adds in self._prepared.itervalues()):
            raise zemerror.ErrSetupError("No property of the subproblem's materials adds to its "
                                         "system")
        self._assembled = False  # until it is whole
        self.mesh.setCurrentSubProblem(self.subproblem)
        self.system.clearMatrices()
        self.system.clearJacobian()
        self.system.clearBodyRhs()
        self.system.clearResidual()
        self.subproblem.make_linear_system(self.system, self.nonlinearSolver)
        self._assembled = True

    def _assembledSystem(self):
        """The system, assembled first unless it is of the materials as they are."""
        self._refresh()
        if not self._assembled:
            self._assemble()
        return self.system

    def _solve(self, tolerance, maxiter):
        system = self._assembledSystem()
        system.build_submatrix_maps()
        floating = boundarycond.FloatBCApp()
        for tie in self._ties:
            self._float(floating, *tie)
        system.cleanmaps()
        system.build_MCK_maps()
        dofs = self.subproblem.get_meshdofs()
        system.find_fix_bndy_rhs(dofs)
        system.profile_rhs(floating)

        unknowns, result = self._solveUnknowns(dofs, tolerance, maxiter)
        dofs = system.set_unknowns_MCK(unknowns, dofs)
        # The slaves are the caller's to write: each gets its master's value and its offset.
        self.subproblem.clear_slaveDoFs()
        for field, component, nodes, _ in self._ties:
            for node in nodes[1:]:
                self.subproblem.set_slaveDoF(system.getSubproblemDoFIndex(node, field, component))
        self.subproblem.set_meshdofs(dofs)
        for field, component, nodes, profile in self._ties:
            master = nodes[0]
            base = field.value(self.mesh, master, component) - profile(master.position())
            for node in nodes[1:]:
                field.setvalue(self.mesh, node, component, base + profile(node.position()))
        self.subproblem.post_process()
        return result

    def _solveUnknowns(self, dofs, tolerance, maxiter):
        # The matrix and the preconditioner are the solve's alone, and go when it ends.
        system = self.system
        K, unknowns = system.K_MCK(), system.get_unknowns_MCK(dofs)
        start = time.time()
        preconditioner = diagpre.DiagPreconditionerCore(K)
        iterations, residual = cmatrixmethods.solveCG(K, system.rhs_MCK(), preconditioner, maxiter,
                                                      tolerance, unknowns)
        return unknowns, SolverResult(iterations, residual, time.time() - start)

    @_valued
    def energy(self):
        """u . K u over all degrees of freedom, the fixed ones included."""
        self._follow()
        if not self._assembled or self._stale():
            stopping.run(self._assembledSystem)
        # A copy of the system with every degree of freedom free, which shares its stiffness, and
        # the view of that, which reads it where it is.
        whole = self.system.clone_()
        whole.resetFieldFlags()
        whole.build_submatrix_maps()
        whole.build_MCK_maps()
        u = whole.get_unknowns_MCK(self.subproblem.get_meshdofs())
        Ku = doublevec.DoubleVec(u.size())
        whole.K_MCK().axpy(1.0, u, Ku)
        return u.dot(Ku)

    def _float(self, floating, field, component, nodes, profile):
        equation, master = self._equationOf(field), nodes[0]
        dof = self.system.getSubproblemDoFIndex(master, field, component)
        eqn = self.system.getSubproblemEqnIndex(master, equation, component)
        for slave in nodes[1:]:
            floating.editmap(self.system, profile(slave.position()), slave, field, component,
                             equation, component, dof, eqn, -1, profile(master.position()))

    def _equationOf(self, field):
        for each, equation in self.unknowns:
            if each.name() == field.name():
                return equation
        raise KeyError(field.name())


def _addsTo(registration, subproblem):
    """Whether a property of the registration, once active, adds to the subproblem's system."""
    return (any(subproblem.is_active_flux(each) for each in registration.fluxes)
            or any(subproblem.is_active_equation(each) for each in registration.equations))
