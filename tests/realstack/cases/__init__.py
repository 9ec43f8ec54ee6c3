"""The cases, in the order the suite runs them: each module registers its own."""

from cases import advertisement, gatt, pointer  # noqa: F401
