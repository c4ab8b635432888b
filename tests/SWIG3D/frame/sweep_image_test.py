"""Bad calls to the modules over images and orientation maps."""
import sweep
import zemtest


class Sweep(sweep.SweepTest):
    modules = r"(image|orientationmap)\..*"


if __name__ == "__main__":
    zemtest.main()
