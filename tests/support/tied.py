"""The programs a Python check starts, tied to it as the C++ tests' children
are (tests/support/child_process.h): each runs under the suite's tw_tied,
whose path is in $TW_TIED, which ends with this process and takes the
program and everything the program started with it."""
import os
import subprocess


def command(argv):
    """argv as run under tw_tied for this process."""
    return [os.environ["TW_TIED"], str(os.getpid()), *map(str, argv)]


def run(argv, **kwargs):
    """subprocess.run of argv under tw_tied."""
    return subprocess.run(command(argv), **kwargs)
