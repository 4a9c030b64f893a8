#!/usr/bin/env python3
"""Prints one form with the program on each printer target of a table, all
at once, each in its own pseudo-terminal and directory, and checks what the
user sees and what reaches the paper.

A target that works: F3 prints without a message, F5 ends the page, the one
job's PDF holds every value of the form, letter for letter, and the frame's
bars stand in one column. A target that fails: F3 shows the missing-file
message within the printer time-out, and F9 then ends the program within 2 s;
SIGTERM while the printer holds the program ends it within a second.

Usage: printer_targets.py PROGRAM WORK SPOOLER OFFICE_JOBS HOUSE_JOBS STALLED STALLED_PID
  SPOOLER      the socket of a scheduler with the PDF queues office and house
               (the default), and halted (stopped)
  OFFICE_JOBS, HOUSE_JOBS   where those queues' jobs arrive
  STALLED      the socket of a second scheduler, stopped with SIGSTOP here
Exits 0 when every case passed."""

import fcntl
import os
import signal
import socket
import subprocess
import sys
import threading
import time

from pdf_text import page_text
from pty_session import F3, F5, F9, Session, SessionFailed

PRINTER_TIMEOUT = 20
# Scheduling slack on a loaded machine, on top of the times the program keeps.
SLACK = 5
QUIT_AFTER_MESSAGE = 2
MESSAGE = b"Didn't Find File"
F_SETPIPE_SZ = 1031

LABELS = ["Your Name:", "Address1:", "Address2:", "City, ST  Zip:", "Phone:", "Insurance Company:", "Phone #:",
          "Fax:", "Insur. Policy #:", "Vehicle Make:", "License Plate:", "Driver's License #:"]
VALUES = ["José Müller", "Hauptstraße 12", "Åsgatan 3", "Noël, ST 12345", "", "Versicherung Weiß", "", "", "",
          "Citroën", "", ""]


def form_lines(values):
    """The program's form file, line by line, as the entry screen writes it."""
    lines = ["%25s %s" % (label, value) for label, value in zip(LABELS, values)]
    lines.append(" ")
    for label in ["Accident Date:", "Time of Accident:", "Accident Location:"]:
        lines += ["%25s %s" % (label, "_" * 28), " "]
    lines += ["_" * 55, " ", "_" * 55, " "]
    return lines


def write_form(directory, lines):
    with open(os.path.join(directory, "MeriVand.Txt"), "wb") as form:
        form.write("".join(line + "\r\n" for line in lines).encode("cp437"))


def processes_with_command(*argv):
    wanted = ("\0".join(argv) + "\0").encode()
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/" + entry + "/cmdline", "rb") as cmdline:
                if cmdline.read() == wanted:
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


class Case:
    def __init__(self, name, setting, server=None, jobs=None, prepare=None, check=None, terminate=False):
        self.name, self.setting, self.server, self.jobs = name, setting, server, jobs
        self.prepare, self.check = prepare, check
        # SIGTERM while the printer holds the program: it ends within a second.
        self.terminate = terminate
        self.failure = None


def run(program, work, case, index):
    directory = os.path.join(work, "case-%d" % index)
    os.makedirs(directory)
    write_form(directory, form_lines(VALUES))
    env = {"PATH": os.environ["PATH"], "HOME": directory, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    if case.server:
        env["CUPS_SERVER"] = case.server
    if case.setting is not None:
        env["MERIVAND_LPT1"] = case.setting
    keep = case.prepare(directory) if case.prepare else None

    s = Session(program, cwd=directory, env=env)
    s.wait_for("main screen", lambda: b"Quit" in s.output)
    # F3 right after a tick of the clock: the screen stands still while the
    # form is printed, so the next output comes after the print-out.
    ticked = len(s.output)
    s.wait_for("a tick of the clock", lambda: len(s.output) > ticked)
    mark = len(s.output)
    started = time.monotonic()
    s.press(F3)
    if case.terminate:
        time.sleep(1)
        os.kill(s.pid, signal.SIGTERM)
        sent = time.monotonic()
        s.wait_for("the end by SIGTERM", lambda: s.reap() is not None, 1 + SLACK)
        if time.monotonic() - sent > 1.5:
            s.fail("SIGTERM took %.1f s to end the program" % (time.monotonic() - sent))
        if not os.WIFSIGNALED(s.status) or os.WTERMSIG(s.status) != signal.SIGTERM:
            s.fail("the program did not end by SIGTERM")
        return
    s.wait_for("end of the print-out", lambda: len(s.output) > mark, PRINTER_TIMEOUT + SLACK)
    if case.jobs:
        s.read(0.5)
        if MESSAGE in s.output[mark:]:
            s.fail("F3 showed the missing-file message")
        s.press(F5)
        s.wait_for("the job at the printer", lambda: any(n.startswith("job-") for n in os.listdir(case.jobs)))
        s.press(F9)
        s.wait_for("end of the program", lambda: s.reap() is not None)
        if not os.WIFEXITED(s.status) or os.WEXITSTATUS(s.status) != 0:
            s.fail("the program did not end with code 0 after F9")
    else:
        s.wait_for("the missing-file message", lambda: MESSAGE in s.output[mark:], PRINTER_TIMEOUT + SLACK)
        shown = time.monotonic() - started
        if shown > PRINTER_TIMEOUT + SLACK:
            s.fail("the message came %.1f s after F3" % shown)
        s.press(F9)
        quit_from = time.monotonic()
        s.wait_for("end of the program after F9", lambda: s.reap() is not None, QUIT_AFTER_MESSAGE + SLACK)
        took = time.monotonic() - quit_from
        if took > QUIT_AFTER_MESSAGE + 0.5:
            s.fail("F9 took %.1f s to end the program" % took)
    if case.check:
        case.check(directory, keep)


def checked_print(jobs):
    def check(directory, _):
        # Every job has reached the backend once the program has ended.
        names = sorted(n for n in os.listdir(jobs) if n.startswith("job-"))
        if len(names) != 1:
            raise SessionFailed("%d jobs arrived, not one" % len(names))
        pages, text = page_text(os.path.join(jobs, names[0]))
        if pages != 1:
            raise SessionFailed("the job has %d pages, not one" % pages)
        lines = text.split("\n")
        for value in filter(None, VALUES):
            if not any(value in line for line in lines):
                raise SessionFailed("the value %r is not on the page:\n%s" % (value, text))
        bars = {line.rindex("|") for line in lines if "|" in line}
        framed = sum(1 for line in lines if "|" in line)
        if len(bars) != 1 or framed != len(form_lines(VALUES)):
            raise SessionFailed("%d framed lines, bars in columns %s:\n%s" % (framed, sorted(bars), text))
    return check


def fifo_never_read(directory):
    # A page longer than the smallest pipe, to a reader that never reads.
    write_form(directory, ["x" * 61] * 100)
    path = os.path.join(directory, "printer.fifo")
    os.mkfifo(path)
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
    return reader


def form_unchanged(directory, _):
    expected = "".join(line + "\r\n" for line in form_lines(VALUES)).encode("cp437")
    with open(os.path.join(directory, "MeriVand.Txt"), "rb") as form:
        if form.read() != expected:
            raise SessionFailed("the form file has changed")


# The sleeping command is told apart from any other on the machine by a
# duration of its own.
LONG_SLEEP = "1000.%d" % os.getpid()


def nothing_left_running(directory, _):
    time.sleep(0.2)
    left = processes_with_command("sleep", LONG_SLEEP)
    if left:
        raise SessionFailed("sleep %s still runs: %s" % (LONG_SLEEP, left))


def main():
    program, work, spooler, office_jobs, house_jobs, stalled, stalled_pid = sys.argv[1:8]
    # A scheduler that has gone leaves its socket behind: nobody answers there.
    gone = os.path.join(work, "gone.sock")
    leftover = socket.socket(socket.AF_UNIX)
    leftover.bind(gone)
    leftover.close()
    os.kill(int(stalled_pid), signal.SIGSTOP)

    cases = [
        Case("an accented form on cups:office", "cups:office", spooler, office_jobs, check=checked_print(office_jobs)),
        Case("unset: the spooler's default destination", None, spooler, house_jobs, check=checked_print(house_jobs)),
        Case("an unknown queue", "cups:nosuchqueue", spooler),
        Case("a stopped queue", "cups:halted", spooler),
        Case("the scheduler gone", "cups:office", gone),
        Case("the scheduler stopped by SIGSTOP", "cups:office", stalled),
        Case("|false", "|false"),
        Case("|sleep 1000", "|sleep " + LONG_SLEEP, check=nothing_left_running),
        Case("a FIFO that is never read", "printer.fifo", prepare=fifo_never_read),
        Case("the form file", "MeriVand.Txt", check=form_unchanged),
        Case("SIGTERM while a FIFO holds the print-out", "printer.fifo", prepare=fifo_never_read, terminate=True),
        Case("SIGTERM while the scheduler does not answer", "cups:office", stalled, terminate=True),
    ]

    def attempt(case, index):
        try:
            run(program, work, case, index)
        except SessionFailed as failure:
            case.failure = str(failure)
        except Exception as error:  # a broken case must not hide the others
            case.failure = repr(error)

    threads = [threading.Thread(target=attempt, args=(c, i)) for i, c in enumerate(cases)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = [c for c in cases if c.failure]
    for c in cases:
        print(("FAILED: " if c.failure else "ok: ") + c.name + (" -- " + c.failure if c.failure else ""))
    print("%d passed, %d failed" % (len(cases) - len(failed), len(failed)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
