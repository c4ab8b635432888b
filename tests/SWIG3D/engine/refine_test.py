"""Refinement's targets, criteria and modifiers, as the modules show them."""
import zemtest
from radare.SWIG.engine import crefine, crefine_mod, crefinementcriterion as criteria, csnaprefine
from radare.common.enum import EnumBase


class Units(EnumBase):
    names = ("Voxel", "Physical", "Fractional", "Furlongs")


class RefineTest(zemtest.TestCase):
    def test_every_target_criterion_and_chooser_is_made(self):
        made = [criteria.MinimumLength(1.0, Units("Voxel")),
                criteria.MinimumArea(0.5, Units("Physical")),
                criteria.MinimumVolume(0.5, Units("Furlongs")),
                criteria.Unconditionally(),
                criteria.CheckFacesInGroup(""), criteria.CheckSelectedFaces(),
                criteria.CheckLongSegments(1.5), criteria.CheckSegmentsInGroup("g"),
                criteria.CheckSelectedEdges(),
                criteria.CheckHeterogeneousEdges(0.9, criteria.FromAllSegments()),
                criteria.CheckHeterogeneousEdges(0.9, criteria.FromSelectedElements()),
                criteria.CheckHomogeneity(0.9), criteria.CheckSingleElement(3),
                criteria.CheckElementsInGroup("g"), criteria.CheckSelectedElements(),
                criteria.CheckAllElements(), criteria.FromSelectedSegments()]
        self.assertEqual([thing.this.split("_")[-2] for thing in made],
                         ["MinimumLength", "MinimumArea", "MinimumVolume", "Unconditionally",
                          "CheckFacesInGroup", "CheckSelectedFaces", "CheckLongSegments",
                          "CheckSegmentsInGroup", "CheckSelectedEdges",
                          "CheckHeterogeneousEdges", "CheckHeterogeneousEdges",
                          "CheckHomogeneity", "CheckSingleElement", "CheckElementsInGroup",
                          "CheckSelectedElements", "CheckAllElements", "FromSelectedSegments"])
        refine = crefine.Refine(criteria.CheckAllElements(), criteria.Unconditionally(), 0.5)
        snap = csnaprefine.SnapRefine(criteria.CheckHomogeneity(0.9),
                                      criteria.MinimumLength(0.1, Units("Voxel")), 0.25, 0.8)
        self.assertTrue(refine.this.endswith("_Refine_p") and snap.this.endswith("_SnapRefine_p"))

    def test_the_switches_do_what_they_say(self):
        self.assertEqual([crefine_mod.avoidDeadLocks(0), crefine_mod.avoidDeadLocks(2),
                          crefine_mod.clearRuleUsage(), crefine_mod.printRuleUsage()],
                         [None] * 4)

    def test_wrong_arguments_are_refused(self):
        for text, call, arguments in [
                ("Type error in std::string *enum2string typemap, argument was not an enum.",
                 criteria.MinimumVolume, (0.5, "Physical")),
                ("Type error in argument 2 of new_CheckHeterogeneousEdges. "
                 "Expected _SegmentChooser_p.",
                 criteria.CheckHeterogeneousEdges, (0.5, criteria.CheckAllElements())),
                ("Type error in argument 2 of new_CheckHeterogeneousEdges. "
                 "Expected _SegmentChooser_p.",
                 criteria.CheckHeterogeneousEdges, (0.5, None)),
                ("Type error in argument 1 of new_Refine. Expected _RefinementTargets_p.",
                 crefine.Refine, (criteria.Unconditionally(), criteria.Unconditionally(), 0.5)),
                ("Type error in argument 2 of new_SnapRefine. Expected _RefinementCriterion_p.",
                 csnaprefine.SnapRefine,
                 (criteria.CheckAllElements(), criteria.CheckAllElements(), 1.0, 0.5))]:
            with self.assertRaisesText(TypeError, text):
                call(*arguments)
        self.assertRaises(TypeError, criteria.CheckSingleElement, "3")


if __name__ == "__main__":
    zemtest.main()
