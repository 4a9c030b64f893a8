#!/usr/bin/env python3
"""Runs the program in a 25x80 pseudo-terminal and prints one form: F3, then
F5 once the print-out is done, then F9 once the spooler has the job.

Usage: print_session.py PROGRAM JOBS_DIR
The program inherits the environment (MERIVAND_LPT1) and the working
directory. Exits 0 when the program ended with code 0 after F9."""

import os
import sys

from pty_session import F3, F5, F9, Session, SessionFailed

def children(pid):
    """Processes whose parent is `pid`: a running spooler job of the program."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/" + entry + "/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def main():
    program, jobs = sys.argv[1], sys.argv[2]
    s = Session(program)
    # The key bar is drawn once the events are armed.
    s.wait_for("main screen", lambda: b"Quit" in s.output)

    s.press(F3)
    # The first printed line starts the spooler job; nothing is drawn while
    # the form is printed, and the program draws again only after the whole
    # print-out, when it is back on the main screen.
    s.wait_for("spooler job", lambda: children(s.pid))
    s.drain()
    mark = len(s.output)
    s.wait_for("main screen after printing", lambda: len(s.output) > mark)

    # The form feed ends the page, and so the job.
    s.press(F5)
    s.wait_for("job at the printer", lambda: any(name.startswith("job-") for name in os.listdir(jobs)))

    s.press(F9)
    s.wait_for("end of the program", lambda: s.reap() is not None)
    s.drain()
    if not os.WIFEXITED(s.status) or os.WEXITSTATUS(s.status) != 0:
        s.fail("the program did not end with code 0 after F9")


if __name__ == "__main__":
    try:
        main()
    except SessionFailed as failure:
        print("print session: " + str(failure), file=sys.stderr)
        sys.exit(1)
