import zemtest
from radare.SWIG.common.IO import vtkutils, vtkutils_mod


class Handles(zemtest.TestCase):
    def test_a_result_is_an_owned_handle_of_its_own_type(self):
        array = vtkutils.fillDataArray([1, 2.5, True])
        self.assertTrue(array.thisown and array.this.endswith("_vtkDoubleArrayPtr_p"))
        self.assertEqual((array.size(), vtkutils.fillDataArray("").size()), (3, 0))
        with self.assertRaisesText(TypeError, "Type error in argument 1 of getDataArrayRange. "
                                              "Expected _vtkDataArrayPtr_p."):
            vtkutils_mod.getDataArrayRange(array)

    def test_only_floats_and_ints_fill_an_array(self):
        for values, ending in [(5, " Expected a sequence of numbers!"),
                               (["a"], "  Expected a sequence of numbers."),
                               ([1L], "  Expected a sequence of numbers.")]:
            with self.assertRaisesText(TypeError, "Error in vector<double>* typemap." + ending):
                vtkutils.fillDataArray(values)


if __name__ == "__main__":
    zemtest.main()
