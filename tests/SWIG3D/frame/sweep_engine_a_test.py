"""Bad calls to the modules of the engine's own folder, from a to l."""
import sweep
import zemtest


class Sweep(sweep.SweepTest):
    modules = r"engine\.[a-l]\w*"


if __name__ == "__main__":
    zemtest.main()
