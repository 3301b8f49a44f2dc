#!/usr/bin/env python3
"""Holds the table at the top of docs/testing.md to the tests that exist.

The table maps each promise of the README to the tests that hold it and to
commands that run just those. A renamed or removed test, a command whose
regular expression or filter no longer selects anything, or a command that
no longer runs a test its row names would leave a reader with a map that
lies; each of those fails here, naming the row.

Names are read from the build this check runs in: GoogleTest names from
each test executable's --gtest_list_tests, CTest names and each CTest test's
command from `ctest --show-only=json-v1`. Tests of stages built elsewhere
(the Windows and package presets) are known here only by the add_test names
of the CMake files given; for those, existence is all that is checked.

Usage: test_map_check.py --doc FILE --build-dir DIR --preset NAME
                         --gtest EXE... --cmake-lists FILE...
"""

import argparse
import fnmatch
import json
import os
import re
import shlex
import subprocess
import sys

SECTION = "## Which test holds each promise"


def table_rows(doc):
    """The rows of the table under SECTION: (line number, cells)."""
    rows, inside = [], False
    with open(doc, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("## "):
                inside = line.strip() == SECTION
                continue
            if not inside or not line.startswith("|"):
                continue
            # A pipe written \| inside a cell is part of the cell (a regular
            # expression's alternative), not a border.
            cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if len(cells) != 3 or cells[0] == "promise" or set(cells[0]) <= set("-"):
                continue
            rows.append((number, cells))
    return rows


def spans(cell):
    """What a cell writes as code: each test name or command."""
    return re.findall(r"`([^`]+)`", cell)


def gtest_names(executable):
    """Every test of a GoogleTest executable, as Suite.Name."""
    out = subprocess.run([executable, "--gtest_list_tests"], capture_output=True, text=True, timeout=60, check=True).stdout
    names, suite = [], None
    for line in out.splitlines():
        entry = line.split("#")[0].rstrip()
        if not entry:
            continue
        if not entry.startswith(" ") and entry.endswith("."):
            suite = entry
        elif entry.startswith("  ") and suite:
            names.append(suite + entry.strip())
    if not names:
        raise RuntimeError(executable + " lists no tests")
    return names


def selected(gtest_filter, names):
    """The names a --gtest_filter selects, as GoogleTest reads it."""
    positive, _, negative = gtest_filter.partition("-")
    positives = [p for p in positive.split(":") if p] or ["*"]
    negatives = [n for n in negative.split(":") if n]
    return {n for n in names if any(fnmatch.fnmatchcase(n, p) for p in positives) and not any(fnmatch.fnmatchcase(n, p) for p in negatives)}


def filter_of(arguments):
    for a in arguments:
        if a.startswith("--gtest_filter="):
            return a[len("--gtest_filter=") :]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--doc", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--preset", required=True)
    parser.add_argument("--gtest", nargs="+", required=True)
    parser.add_argument("--cmake-lists", nargs="*", default=[])
    args = parser.parse_args()

    # Every GoogleTest name, by executable.
    listed = {os.path.basename(exe): gtest_names(exe) for exe in args.gtest}
    every_gtest = {n for names in listed.values() for n in names}

    def gtests_run_by(arguments):
        """The GoogleTest names a command line runs: the filter it gives the
        executable it names (none if it names none of ours)."""
        for a in arguments:
            if os.path.basename(a) in listed:
                f = filter_of(arguments)
                return selected(f if f is not None else "*", listed[os.path.basename(a)])
        return set()

    # This build's CTest tests and what each runs.
    shown = subprocess.run(["ctest", "--test-dir", args.build_dir, "--show-only=json-v1"], capture_output=True, text=True, timeout=60, check=True).stdout
    ctests = {t["name"]: t.get("command", []) for t in json.loads(shown)["tests"]}

    # The tests of the stages built elsewhere, by their add_test names.
    elsewhere = set()
    for path in args.cmake_lists:
        with open(path, encoding="utf-8") as f:
            elsewhere.update(re.findall(r"add_test\s*\(\s*NAME\s+([A-Za-z0-9_]+)", f.read()))

    rows = table_rows(args.doc)
    problems = []

    if not rows:
        problems.append("no table under '%s' in %s" % (SECTION, args.doc))

    for number, (promise, tests, commands) in rows:
        where = "%s:%d (%s)" % (args.doc, number, promise[:50])
        named, run_gtests, run_ctests = spans(tests), set(), set()

        if not named:
            problems.append(where + ": names no test")
        if not spans(commands):
            problems.append(where + ": gives no command")

        for command in spans(commands):
            try:
                words = shlex.split(command)
            except ValueError as e:
                problems.append("%s: `%s` does not parse: %s" % (where, command, e))
                continue

            if words[0] == "ctest":
                preset = words[words.index("--preset") + 1] if "--preset" in words else None
                regex = words[words.index("-R") + 1] if "-R" in words else None
                if preset is None or regex is None:
                    problems.append("%s: `%s` gives no --preset or no -R" % (where, command))
                    continue
                known = ctests.keys() if preset == args.preset else elsewhere
                chosen = [n for n in known if re.search(regex, n)]
                if not chosen:
                    problems.append("%s: `%s` selects no test of the %s preset" % (where, command, preset))
                run_ctests.update(chosen)
                if preset == args.preset:
                    for n in chosen:
                        run_gtests |= gtests_run_by(ctests[n])
            elif words[0] == "tools/vm/run-in-vm.sh" and len(words) > 1:
                if not re.fullmatch(r"build/%s/tests/[A-Za-z]+" % re.escape(args.preset), words[1]) or os.path.basename(words[1]) not in listed:
                    problems.append("%s: `%s` runs no test executable of build/%s" % (where, command, args.preset))
                    continue
                chosen = gtests_run_by(words[1:])
                if filter_of(words) is None or not chosen:
                    problems.append("%s: `%s` selects no test" % (where, command))
                run_gtests |= chosen
            else:
                problems.append("%s: `%s` is not a command this table uses" % (where, command))

        for name in named:
            if "." in name:
                matches = {n for n in every_gtest if fnmatch.fnmatchcase(n, name)}
                if not matches:
                    problems.append("%s: no test is named %s" % (where, name))
                elif not matches <= run_gtests:
                    problems.append("%s: no command of the row runs %s" % (where, ", ".join(sorted(matches - run_gtests))))
            elif name not in ctests and name not in elsewhere:
                problems.append("%s: no CTest test is named %s" % (where, name))
            elif name not in run_ctests:
                problems.append("%s: no command of the row runs %s" % (where, name))

    for p in problems:
        print("FAIL: " + p)

    if problems:
        return 1

    print("PASS: %d rows; every test named exists and is run by its row's commands" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
