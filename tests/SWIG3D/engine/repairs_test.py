"""Rationalizing, the repair of illegal elements and relaxation, as their modules show them."""
import zemtest
from radare.SWIG.engine import cskeleton2, crationalizers, crationalizers_mod, fixillegal
from radare.SWIG.engine import relaxation, relaxation_mod
from radare.SWIG.engine.property.skeletonrelaxationrate import skeletonrelaxationrate_mod
from radare.common.microstructure import Microstructure
from radare.engine import properties


class Modules(zemtest.TestCase):
    def setUp(self):
        self.sample = Microstructure(self.id(), (4, 4, 4), (1.0, 1.0, 1.0))
        self.skeleton = cskeleton2.newCSkeleton(self.sample, (False, False, False))
        self.addCleanup(self.skeleton.destroy)
        self.skeleton.createPointGrid(2, 2, 2)
        self.skeleton.createTetra(cskeleton2.Arrangement("middling"), 2, 2, 2)

    def test_relaxers_read_back_their_settings(self):
        cases = [(relaxation.NoRescale(), (0, 0, 0.0)),
                 (relaxation.RescaleSettings(7), (0, 0, 0.0)),
                 (relaxation.YesRescale(0.5, 3), (1, 3, 0.5))]
        for settings, (allowed, maximum, factor) in cases:
            relax = relaxation.Relax(0.5, 1.0, 4, settings)
            self.assertEqual((relax.getRescaleAllowed(), relax.getMaxRescales(),
                              relax.getDisplacementScaleFactor()), (allowed, maximum, factor))
            self.assertEqual((relax.getRescaleCounter(), relax.getDisplacementMultiplier()),
                             (0, 1.0))
            self.assertEqual((relax.getAlpha(), relax.getGamma()), (0.5, 1.0))
            self.assertEqual(repr(relax.getIterations()), "4.0")
        self.assertEqual(relaxation.RescaleSettings(7).getRescaleEnabled(), 1)
        self.assertEqual(relaxation.RescaleSettings(0).getRescaleEnabled(), 0)
        yes = relaxation.YesRescale(0.25, 2)
        self.assertEqual((yes.getRescaleRatio(), yes.getMaxRescales()), (0.25, 2))

        rate = properties.skeletonRelaxationRate("rate", 0.5, 2.0)
        self.assertEqual((rate.gamma(), rate.alpha()), (0.5, 2.0))

    def test_counters_start_at_zero(self):
        self.assertEqual(crationalizers.RemoveBadTetrahedra(20, 160).get_num_rationalized(), 0)
        repair = fixillegal.FixIllegal()
        self.assertEqual((repair.getNGuilty(), repair.getNDone()), (0, 0))

    def test_wrong_arguments_are_refused(self):
        deputy = self.skeleton.deputyCopy()
        self.addCleanup(deputy.destroy)
        rationalizer = crationalizers.RemoveBadTetrahedra(20, 160)
        relax = relaxation.Relax(0.5, 1.0, 4, relaxation.NoRescale())
        refusals = [
            (relaxation_mod.new_Relax, (0.5, 1.0, 4, None),
             "Type error in argument 4 of new_Relax. Expected _RescaleSettings_p."),
            (relax.updateNodePositionsC, (deputy, deputy),
             "Type error in argument 3 of Relax_updateNodePositionsC. Expected _FEMesh_p."),
            (relax.updateNodePositionsC, (self.skeleton, None),
             "Type error in argument 2 of Relax_updateNodePositionsC. Expected _CDeputySkeleton_p."),
            (crationalizers_mod.Rationalizer_rationalizeAll, (rationalizer, deputy, None, None),
             "Type error in argument 2 of Rationalizer_rationalizeAll. Expected _CSkeleton_p."),
            (crationalizers_mod.Rationalizer_findAndRationalize,
             (rationalizer, self.skeleton, self.skeleton, None),
             "Type error in argument 3 of Rationalizer_findAndRationalize. "
             "Expected _CSkelModTargets_p."),
            (skeletonrelaxationrate_mod.SkeletonRelaxationRate_alpha, (relax,),
             "Type error in argument 1 of SkeletonRelaxationRate_alpha. "
             "Expected _SkeletonRelaxationRate_p."),
        ]
        for function, arguments, text in refusals:
            with self.assertRaisesText(TypeError, text):
                function(*arguments)
        self.assertRaises(TypeError, relaxation.YesRescale, "half", 3)


if __name__ == "__main__":
    zemtest.main()
