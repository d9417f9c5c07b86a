"""Starts the system's Orca (Debian's /usr/bin/orca) for a test's display, with every line of its
debug output (what it presents, "SPEECH OUTPUT: ...") written to a file as it happens.

    python3 orca_launcher.py DEBUG_FILE

Orca's own start buffers its debug file, so lines would reach the file in blocks at chance
moments; here the file is opened line-buffered. Orca also refuses to start while any Orca of the
same user runs anywhere on the machine: a test's Orca reads only its own display and buses, so an
Orca of another session is no reason to stop.
"""

import sys

ORCA = "/usr/bin/orca"


def main():
    path = sys.argv[1]
    with open(ORCA) as f:
        code = compile(f.read(), ORCA, "exec")
    program = {"__name__": "orca_launcher", "__file__": ORCA}
    exec(code, program)
    debug = program["debug"]
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(path, "w", buffering=1)
    program["otherOrcas"] = lambda: []
    sys.argv = [ORCA]
    return program["main"]()


if __name__ == "__main__":
    sys.exit(main())
