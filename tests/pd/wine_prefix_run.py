"""Runs a Windows program of the build under Wine in a prefix of its own, a
copy of the build's (pdharness.wine_prefix_copy, made when pdharness is
imported under Wine and removed when this ends): Wine rewrites the
registry of the prefix it runs in, which the other tests copy meanwhile.
Exits with the program's status."""

import subprocess
import sys

import pdharness

if __name__ == "__main__":
    sys.exit(subprocess.call(pdharness.EMULATOR + sys.argv[1:]))
