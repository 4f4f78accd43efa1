"""The programs a Python check starts, tied to it as the C++ tests' children
are (tests/support/child_process.h): each runs under the suite's tw_tied,
whose path is in $TW_TIED, which ends with this process and takes the
program and everything the program started with it."""
import os
import subprocess


def command(argv):
    """argv as run under tw_tied for this process; as it is where no
    tw_tied is named (a benchmark that borrows a check's steps)."""
    tied = os.environ.get("TW_TIED")
    if not tied:
        return list(map(str, argv))
    return [tied, str(os.getpid()), *map(str, argv)]


def run(argv, **kwargs):
    """subprocess.run of argv under tw_tied."""
    return subprocess.run(command(argv), **kwargs)
