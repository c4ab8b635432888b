"""The extension modules, NAME_mod, and the modules of their shadow classes, NAME."""
