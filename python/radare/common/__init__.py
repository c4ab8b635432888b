"""The Python values and registries that libzem3dcommon and its modules look up by name."""
