"""Bad calls to the modules of the engine's subfolders: elements, outputs and properties."""
import sweep
import zemtest


class Sweep(sweep.SweepTest):
    modules = r"engine\.\w+\..*"


if __name__ == "__main__":
    zemtest.main()
