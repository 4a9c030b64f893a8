#!/usr/bin/env python3
"""Runs the program in a 25x80 pseudo-terminal and prints one form: F3, then
F5 once the print-out is done, then F9 once the spooler has the job.

Usage: print_session.py PROGRAM JOBS_DIR
The program inherits the environment (MERIVAND_LPT1) and the working
directory. Exits 0 when the program ended with code 0 after F9."""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

F3 = b"\x1bOR"
F5 = b"\x1b[15~"
F9 = b"\x1b[20~"
# Generous bounds: the waits end as soon as what they wait for happens.
WAIT_SECONDS = 30


class Session:
    def __init__(self, program):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.environ["TERM"] = "xterm"
            os.execv(program, [program])
        self.output = b""
        self.status = None

    def read(self, timeout):
        """Reads what the program wrote within `timeout` seconds; b"" if nothing."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the program closed the terminal
            data = b""
        self.output += data
        return data

    def drain(self):
        while self.read(0):
            pass

    def wait_for(self, what, check):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if check():
                return
            self.read(0.1)
            self.reap()
        self.fail("no " + what + " within " + str(WAIT_SECONDS) + " s")

    def press(self, key):
        os.write(self.fd, key)

    def reap(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status

    def fail(self, why):
        if b"Didn't Find File" in self.output:
            why += " (the program reported a printing failure)"
        if self.reap() is not None:
            why += " (the program ended, status " + str(self.status) + ")"
        print("print session: " + why, file=sys.stderr)
        print("last terminal output: " + repr(self.output[-600:]), file=sys.stderr)
        self.kill()
        sys.exit(1)

    def kill(self):
        if self.reap() is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)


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
    main()
