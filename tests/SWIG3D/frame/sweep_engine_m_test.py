"""Bad calls to the modules of the engine's own folder, from m to z."""
import sweep
import zemtest


class Sweep(sweep.SweepTest):
    modules = r"engine\.[m-z]\w*"


if __name__ == "__main__":
    zemtest.main()
