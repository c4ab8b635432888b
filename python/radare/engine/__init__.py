"""The application layer's part of the finite-element engine."""
