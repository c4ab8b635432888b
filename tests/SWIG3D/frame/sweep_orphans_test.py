"""Calls to objects whose owners have been freed, and to objects that have been handed over."""
import sweep
import zemtest


class Sweep(sweep.OrphanTest):
    pass


if __name__ == "__main__":
    zemtest.main()
