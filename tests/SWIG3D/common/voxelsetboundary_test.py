import zemtest
from radare.SWIG.common.voxelsetboundary_mod import cvar, initializeProtoNodes, printSig


class Signatures(zemtest.TestCase):
    def test_values_and_names(self):
        for bit, digits in enumerate("000 100 010 110 001 101 011 111".split()):
            self.assertEqual(getattr(cvar, "vox" + digits), 2 ** bit)
        self.assertEqual(map(printSig, [0, 16, 9, 255]),
                         ["voxelNONE", "vox001", "vox000|vox110", "voxelALL"])
        for signature, text in [(256, "greater than maximum"), (-1, "less than minimum")]:
            with self.assertRaisesText(OverflowError, "unsigned byte integer is " + text):
                printSig(signature)

    def test_writing_a_variable_changes_nothing_else(self):
        self.addCleanup(setattr, cvar, "vox001", 16)
        with self.assertRaisesText(TypeError, "C variable 'vox001'(unsigned char )"):
            cvar.vox001 = "1"
        cvar.vox001 = 257
        initializeProtoNodes()
        self.assertEqual((cvar.vox001, printSig(1), printSig(16)), (1, "vox000", "vox001"))


if __name__ == "__main__":
    zemtest.main()
