import zemtest
from radare.SWIG.common import argv, cdebug, config, crandom, guitop, identification, timestamp
from radare.SWIG.common import timestamp_mod, zemerror


class ProcessContext(zemtest.TestCase):
    def test_random_numbers_start_as_if_seeded_with_one(self):
        unseeded = crandom.irndm(), crandom.rndm(), crandom.randomInts(9)
        crandom.rndmseed(1)
        self.assertEqual((crandom.irndm(), crandom.rndm(), crandom.randomInts(9)), unseeded)
        with self.assertRaisesText(zemerror.ErrResourceShortage, "Too large a size for randomInts: "
                                   "cannot create std::vector larger than max_size()"):
            crandom.randomInts(-1)

    def test_argv_is_any_sequence_of_str(self):
        argv.init_argv(("a", "b"))
        argv.init_argv("ab")
        for wrong in 5, ["a", 5], [u"a"]:
            with self.assertRaisesText(TypeError, "Type error in argv typemap.  "
                                                  "Expected list of strings."):
                argv.init_argv(wrong)

    def test_flags_and_numbers(self):
        guitop.setMainLoop(2)
        self.assertEqual(repr([guitop.getMainLoop(), config.dimension(), config.petsc()]),
                         "[1, 3, 0]")
        first, second = identification.IdentifiedObject(), identification.IdentifiedObject()
        self.assertEqual(second.objectid() - first.objectid(), 1)

    def test_time_stamps(self):
        stamp = timestamp.TimeStamp()
        stamp.increment()
        before = stamp.cloneAndIncrement()
        self.assertEqual([cmp(before, stamp), cmp(stamp, timestamp.currentTime())], [-1, 0])
        self.assertEqual(repr(stamp), "TimeStamp(0,%d)" % (before.time() + 1))
        self.assertEqual(stamp.__cmp__(timestamp.cvar.timeZero), 1)
        with self.assertRaisesText(TypeError, "Variable timeZero is read-only."):
            timestamp.cvar.timeZero = stamp

    def test_time_zero_stays_zero_whatever_the_call(self):
        mod = timestamp_mod
        zero = timestamp.cvar.timeZero
        for change, text in [(mod.TimeStamp_increment, "timeZero cannot be changed"),
                             (mod.TimeStamp_cloneAndIncrement, "timeZero cannot be changed"),
                             (mod.delete_TimeStamp, "The object %s is lent to Python, which cannot free it" % zero)]:
            with self.assertRaisesText(zemerror.ErrProgrammingError, text):
                change(zero)
        mod.TimeStamp_backdate(timestamp.cvar.timeZero)
        self.assertEqual(mod.TimeStamp___repr__(timestamp.cvar.timeZero), "TimeStamp(0,0)")
        mod.delete_TimeStamp(None)

    def test_deliberate_errors_arrive_as_themselves(self):
        for hook in cdebug.throwException, cdebug.throwPythonCException:
            with self.assertRaisesText(zemerror.ErrProgrammingError, "Somebody made a mistake!"):
                hook()
        self.assertRaisesRegexp(AttributeError, "say what", cdebug.throwPythonException)


if __name__ == "__main__":
    zemtest.main()
