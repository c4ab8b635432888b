"""Component indices, output values and symmetric matrices, as Python sees them."""
import zemtest
from radare.SWIG.common.zemerror import ErrBadIndex, ErrProgrammingError
from radare.SWIG.engine import fieldindex, fieldindex_mod, outputval, outputval_mod, planarity, symmmatrix


def walk(iterator):
    steps = []
    while not iterator.end():
        steps.append("%s%d" % (iterator.shortstring(), iterator.integer()))
        iterator.next()
    return " ".join(steps)


class Indices(zemtest.TestCase):
    def test_iterators_and_their_clones(self):
        for kind, steps in [("ScalarFieldIterator", "0"),
                            ("VectorFieldIterator", "x0 y1 z2"),
                            ("OutOfPlaneVectorFieldIterator", "z0"),
                            ("SymTensorIterator", "xx0 yy1 zz2 yz3 xz4 xy5"),
                            ("SymTensorInPlaneIterator", "xx0 yy1 xy5"),
                            ("SymTensorOutOfPlaneIterator", "zz2 yz3 xz4")]:
            iterator = getattr(fieldindex, kind)()
            self.assertEqual(walk(iterator.cloneIterator()), steps)
            self.assertEqual(walk(iterator), steps)

    def test_tensor_index(self):
        index = fieldindex.OutOfPlaneSymTensorIndex(2, 1)
        self.assertEqual((repr(index), index.components(), index.integer(), index.in_plane()),
                         ("SymTensorIndex(1,2)", [1, 2], 1, 0))
        self.assertRaises(ErrBadIndex, index.set, [3, 0])
        self.assertRaises(ErrProgrammingError, index.set, [0])
        self.assertRaises(TypeError, index.set, 5)
        self.assertRaises(TypeError, fieldindex_mod.VectorFieldIndex___repr__, index)

    def test_a_handle_moves_without_its_clones(self):
        handle = fieldindex.getSymTensorIterator(planarity.IN_PLANE)
        handle.set((2, 0))
        index = handle.cloneIndex()
        self.assertEqual(walk(handle.cloneIterator()), "xz4 xy5")
        self.assertEqual(walk(handle), "xz4 xy5")
        self.assertEqual(repr(index), "IndexP(SymTensorIndex(0,2))")
        self.assertRaises(ErrBadIndex, handle.shortstring)


class Values(zemtest.TestCase):
    def test_vector(self):
        v = outputval.VectorOutputVal(2)
        v[v.getIndex("x")], v[v.getIndex("y")] = -3, 1e-7
        self.assertEqual(repr(v), "[-3, 1e-07]")
        self.assertRaises(IndexError, lambda: v[v.getIndex("z")])
        self.assertRaises(ErrProgrammingError, v.getIndex, "w")
        v._sub(v.dot(outputval.ScalarOutputVal(2)))
        v[v.getIndex("y")] = -2
        for change, result in [(lambda: v.component_pow(3), [27, -8]), (v.component_abs, [27, 8]),
                               (v.component_square, [729, 64]), (v.component_sqrt, [27, 8])]:
            change()
            self.assertEqual(v.value_list(), result)

    def test_a_tensor_is_a_value_and_a_matrix(self):
        t = symmmatrix.SymmMatrix3(1, 2, 3, 0, 0, 0)
        self.assertAlmostEqual(t.maxEigenvalue(), 3)
        t.set(0, 0, 9)
        self.assertAlmostEqual(t.maxEigenvalue(), 9)
        t.set(2, 1, 4)
        self.assertEqual(t[t.getIndex("zy")], 4)
        copy = t.__imul__(2)
        self.assertTrue(copy == t.clone() and copy != None and copy.this != t.this)
        self.assertEqual(t.value_list(), [18, 4, 6, 8, 0, 0])
        self.assertRaises(ErrBadIndex, t.get, 0, 3)
        with self.assertRaisesText(ErrProgrammingError, "std::bad_cast for OutputVal___getitem__"):
            t[outputval.VectorOutputVal(3).getIndex("x")]

    def test_a_shared_value_outlives_the_names_of_its_handles(self):
        handle = symmmatrix.newSymTensorOutputValue()
        other = outputval.OutputValue(handle)
        value, clone = handle.valuePtr(), handle.valueClone()
        with self.assertRaisesText(ErrProgrammingError, "The object %s is lent to Python, which cannot free it" % value.this):
            outputval_mod.delete_OutputVal(value)
        value._add(value.one())
        other._mul(5)
        del handle, other
        self.assertEqual((value.value_list(), value.thisown), ([5] * 6, 0))
        self.assertEqual((clone.value_list(), clone.thisown), ([0] * 6, 1))


if __name__ == "__main__":
    zemtest.main()
