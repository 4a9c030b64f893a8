"""The program in a 25x80 pseudo-terminal, for the printer tests: keys in,
the terminal's bytes out, the exit status."""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

F3 = b"\x1bOR"
F5 = b"\x1b[15~"
F9 = b"\x1b[20~"
# Generous bounds: the waits end as soon as what they wait for happens.
WAIT_SECONDS = 30


class SessionFailed(Exception):
    pass


class Session:
    def __init__(self, program, cwd=None, env=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            if cwd:
                os.chdir(cwd)
            environment = dict(os.environ if env is None else env)
            environment["TERM"] = "xterm"
            os.execve(program, [program], environment)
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

    def wait_for(self, what, check, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if check():
                return
            self.read(0.1)
            self.reap()
        self.fail("no " + what + " within " + str(seconds) + " s")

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
        why += "\nlast terminal output: " + repr(self.output[-600:])
        self.kill()
        raise SessionFailed(why)

    def kill(self):
        if self.reap() is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)


