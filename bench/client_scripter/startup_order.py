#!/usr/bin/env python3
"""Writes the script runner's start-up symbol order (runner-startup.order) from a callgrind run of
the empty workload:

  valgrind --tool=callgrind --compress-strings=no --demangle=no --callgrind-out-file=cg.out \\
    build/bench/client_scripter/qev-client-script-run bench/client_scripter/workloads/empty.pas
  bench/client_scripter/startup_order.py cg.out > bench/client_scripter/runner-startup.order

Every function the run entered in the runner's own text, once each, in the order callgrind met
them (the C library and the loader are shared objects and not the runner's to place). The linker
moves a symbol's whole section: the ones that sit in large sections (the run loop of compiled
code, and libraries built without a section per function) go last, so that they do not come
between the small ones and spread them over more pages."""
import sys

# Name prefixes of symbols in large sections, in the order they go after all the others.
LARGE = (
    "_ZN3qev6client12TRoutineCode3RunE",  # the run loop, one function of tens of kilobytes
    "_ZN3qev6common",  # the common library, one section per source file
    "_ZN4pugi",  # pugixml, one section for the whole library
    "_GLOBAL__sub_I_pugixml",
)


def rank(name):
    for i, prefix in enumerate(LARGE):
        if name.startswith(prefix):
            return min(i, 2) + 1
    return 0


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: startup_order.py CALLGRIND-OUT")
    names, seen, ob = [], set(), ""
    with open(sys.argv[1], encoding="utf-8", errors="replace") as out:
        for line in out:
            if line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("fn="):
                name = line[3:].strip()
                # A name callgrind made of an address has no symbol to order.
                if ob.endswith("/qev-client-script-run") and not name.startswith(("0x", "(")) and \
                        name not in seen:
                    seen.add(name)
                    names.append(name)
    print("# The functions an empty script runs, gathered at the front of the runner's text;")
    print("# written by startup_order.py (see CMakeLists.txt).")
    # The entry point and the C runtime's set-up before the constructors, which callgrind names
    # by address or not at all.
    print("_start")
    print("frame_dummy")
    print("\n".join(sorted(names, key=rank)))


if __name__ == "__main__":
    main()
