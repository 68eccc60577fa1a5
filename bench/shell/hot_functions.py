#!/usr/bin/env python3
"""Writes the list of the program's functions an everyday session runs, for the linker to place together.

Runs a release build under callgrind through desktop_flood.py, once in the paced case (a channel of 50,
2,000 lines in 400 writes) and once in a short flood into a channel of 5,000 with JOIN/PART churn, and
writes every function of the program's own code either run entered, by mangled name, sorted, one a line.
The program's link (src/shell/CMakeLists.txt) puts these first in its text: the kernel maps the 64 kB around
each page a call touches, so the code a session runs then shares pages instead of each call mapping its
neighbours (dialogs, rare commands). A function missing from the list only lands after the listed ones;
rerun this after large changes:

    python3 bench/shell/hot_functions.py --program build/release/src/shell/ombrelirc
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, "..", "..", "src", "shell", "HotFunctions.txt")
CASES = [["--case", "paced", "--pause", "0.05"], ["--case", "flood", "--lines", "20000"]]


def entered_functions(profile, program_name):
    """Function names with cost in the program's own object, from a callgrind profile (names compressed)."""
    objects, functions, current, entered = {}, {}, None, set()
    with open(profile, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if match := re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line):
                if match.group(3):
                    objects[match.group(2)] = match.group(3)
                if match.group(1) == "ob":
                    current = objects[match.group(2)]
            elif match := re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line):
                if match.group(3):
                    functions[match.group(2)] = match.group(3)
                if match.group(1) == "fn" and current and os.path.basename(current) == program_name:
                    name = re.sub(r"'\d+$", "", functions[match.group(2)])  # callgrind's recursion marks
                    if not name.startswith(("0x", "(")):
                        entered.add(name)
    return entered


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="a release build of ombrelirc")
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    entered = set()
    with tempfile.TemporaryDirectory(prefix="ombrel-hot-") as work:
        for number, case in enumerate(CASES):
            profile = os.path.join(work, f"callgrind.{number}")
            wrap = f"valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file={profile}"
            subprocess.run([sys.executable, os.path.join(HERE, "desktop_flood.py"), "--program", program,
                            "--runs", "1", "--logs", "off", "--probe-interval", "0", "--wrap", wrap] + case,
                           check=True)
            entered |= entered_functions(profile, os.path.basename(program))
    with open(args.output, "w") as f:
        f.write("".join(name + "\n" for name in sorted(entered)))
    print(f"{len(entered)} functions written to {args.output}")


if __name__ == "__main__":
    main()
