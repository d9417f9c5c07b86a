#!/usr/bin/env python3
"""Writes client/start_order.txt: the client's functions that its first start in a process runs,
which the linker places side by side (client/CMakeLists.txt), so that the start reads its code
from a few pages instead of from pages all over the library.

Run it after changes to what the start does, on a release build (needs valgrind):
  bench/client_shell/start_order.py build/bench/client_shell/bench_client_shell
A function missing from the list still works; it is only placed with the rest of the code."""
import os
import re
import subprocess
import sys
import tempfile

HEADER = """# The client's functions that its first start runs, placed together by the linker.
# Written by bench/client_shell/start_order.py; names no longer in the code are ignored.
"""


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: start_order.py <bench_client_shell program>")
    program = os.path.abspath(sys.argv[1])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with tempfile.TemporaryDirectory() as folder:
        profile = os.path.join(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        "--callgrind-out-file=" + profile,
                        "--toggle-collect=_ZN3qev6client11ClientStart*", program,
                        "--benchmark_filter=BM_FirstStartAndClose"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        objects, functions, ran = {}, {}, []
        current = None
        # Names are written once and referred to by number afterwards: "fn=(12) name", "fn=(12)".
        entry = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
        with open(profile, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                found = entry.match(line.rstrip("\n"))
                if not found:
                    continue
                kind, number, name = found.groups()
                if kind in ("ob", "cob"):
                    if name:
                        objects[number] = name
                    if kind == "ob":
                        current = objects[number]
                    continue
                if name:
                    functions[number] = name
                if kind == "fn" and current == program and functions[number] not in ran:
                    ran.append(functions[number])
    names = [name for name in ran if name.startswith("_Z")]
    with open(os.path.join(root, "client", "start_order.txt"), "w", encoding="utf-8") as out:
        out.write(HEADER)
        out.write("\n".join(names) + "\n")
    print(f"{len(names)} functions")


if __name__ == "__main__":
    main()
