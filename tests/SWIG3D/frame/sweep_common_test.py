"""Bad calls to the modules of the common library, its display and its window."""
import sweep
import zemtest


class Sweep(sweep.SweepTest):
    modules = r"common\..*"


if __name__ == "__main__":
    zemtest.main()
