#!/usr/bin/env python3
"""An X display with display power management (DPMS) in front of one without it (Xvfb).

Xvfb has no DPMS extension, so a program under it cannot put the screens to sleep. This proxy
listens as a display of its own, passes every client's requests to the real server and its
answers back, and plays the DPMS extension itself: a client that asks for "DPMS" is told it is
there, and its DPMS requests are answered from one power state the proxy keeps for all clients
(each is passed on as a request of the same kind, with or without a reply, so that the server's
sequence numbers stay the client's). As on a real server, the screen saver's reset and input
posted through XTest turn the monitor on again. `xset q` through the proxy shows the state.

Usage: dpms_proxy.py UPSTREAM_DISPLAY_NUMBER
Prints the proxy's display number on a line once it listens, and runs until it is ended. Then it
keeps a journal of what clients asked of the screens' power, a line each: "dpms", the seconds on
the monotonic clock, and the request ("Enable", "Disable", "ForceLevel(Off)", "ResetScreenSaver",
"XTestInput"; a request that changed the monitor's level ends in "-> On" or another level).
"""

import array
import os
import signal
import socket
import struct
import sys
import threading
import time

SOCKET_FOLDER = "/tmp/.X11-unix"
DPMS_OPCODE = 250  # a major opcode no extension of Xvfb takes
QUERY_EXTENSION = 98
GET_INPUT_FOCUS = 43
NO_OPERATION = 127
FORCE_SCREEN_SAVER = 115

MODE_ON, MODE_STANDBY, MODE_SUSPEND, MODE_OFF = 0, 1, 2, 3
LEVELS = {MODE_ON: "On", MODE_STANDBY: "Standby", MODE_SUSPEND: "Suspend", MODE_OFF: "Off"}


class Power:
    """The one DPMS state every client sees, and the journal of what changed it."""

    def __init__(self):
        self.lock = threading.Lock()
        self.enabled = True
        self.level = MODE_ON
        self.timeouts = (600, 600, 600)

    def note(self, what, level_before):
        """Writes one journal line; called with the lock held, so lines keep the order of changes."""
        changed = "" if self.level == level_before else " -> " + LEVELS.get(self.level, str(self.level))
        print("dpms %.3f %s%s" % (time.monotonic(), what, changed), flush=True)

    def light(self, what):
        with self.lock:
            before = self.level
            self.level = MODE_ON
            if what == "ResetScreenSaver" or before != MODE_ON:
                self.note(what, before)


POWER = Power()


def receive(sock, fds):
    """Bytes from `sock`, with any descriptors passed along them appended to `fds`."""
    data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(64 * 4))
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            passed = array.array("i")
            passed.frombytes(payload[: len(payload) - (len(payload) % passed.itemsize)])
            fds.extend(passed)
    return data


def send(sock, data, fds):
    """Sends all of `data`, the waiting descriptors with its first part (so no later than the
    request that takes them), then closes this side's copies. Descriptors that came without
    complete bytes wait for the next bytes."""
    view = memoryview(data)
    while view:
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        sent = sock.sendmsg([view], ancillary)
        for fd in fds:
            os.close(fd)
        fds.clear()
        view = view[sent:]


class Connection:
    """One client, its own connection to the server, and the replies to rewrite."""

    def __init__(self, client, upstream):
        self.client = client
        self.server = upstream
        self.order = "<"
        self.sequence = 0
        self.lock = threading.Lock()
        self.rewrites = {}  # sequence number (16 bits) -> how its reply is rewritten
        self.xtest = None  # XTEST's major opcode, once a reply named it

    def relay(self, source, target, setup_size, packet_size, rewrite):
        """Passes what `source` sends on to `target` whole packet by whole packet: the set-up first
        (its size from `setup_size`), then packets (sizes from `packet_size`) through `rewrite`.
        A size function answers None while it cannot tell yet."""
        buffer = b""
        fds = []
        set_up = False
        try:
            while True:
                chunk = receive(source, fds)
                if not chunk:
                    break
                buffer += chunk
                out = bytearray()
                while True:
                    size = (packet_size if set_up else setup_size)(buffer)
                    if size is None or len(buffer) < size:
                        break
                    packet = buffer[:size]
                    buffer = buffer[size:]
                    out += rewrite(packet) if set_up else packet
                    set_up = True
                send(target, bytes(out), fds)
        except OSError:
            pass
        finally:
            close(target)

    # MARK: - The client's requests

    def from_client(self):
        self.relay(self.client, self.server, self.client_setup_size, self.request_size, self.request)

    def client_setup_size(self, buffer):
        if len(buffer) < 12:
            return None
        self.order = "<" if buffer[0:1] == b"l" else ">"
        name, data = struct.unpack(self.order + "HH", buffer[6:10])
        return 12 + pad(name) + pad(data)

    def request_size(self, buffer):
        if len(buffer) < 4:
            return None
        length = struct.unpack(self.order + "H", buffer[2:4])[0]
        if length == 0:  # a big request: its length follows
            if len(buffer) < 8:
                return None
            length = struct.unpack(self.order + "I", buffer[4:8])[0]
        return max(4, length * 4)

    def request(self, request):
        self.sequence = (self.sequence + 1) & 0xFFFF
        opcode = request[0]
        if opcode == QUERY_EXTENSION:
            size = struct.unpack(self.order + "H", request[4:6])[0]
            name = request[8 : 8 + size]
            if name in (b"DPMS", b"XTEST"):
                with self.lock:
                    self.rewrites[self.sequence] = ("query", name)
            return request
        if opcode == FORCE_SCREEN_SAVER and request[1] == 0:
            POWER.light("ResetScreenSaver")  # the screen saver's reset wakes the monitor
            return request
        if self.xtest is not None and opcode == self.xtest and request[1] == 2:
            POWER.light("XTestInput")  # posted input wakes the monitor, as a person's does
            return request
        if opcode != DPMS_OPCODE:
            return request
        minor = request[1]
        if minor in (0, 1, 2, 7):
            with self.lock:
                self.rewrites[self.sequence] = ("dpms", minor)
            return struct.pack(self.order + "BBH", GET_INPUT_FOCUS, 0, 1)
        with POWER.lock:
            before = POWER.level
            if minor == 3:
                POWER.timeouts = struct.unpack(self.order + "HHH", request[4:10])
            elif minor == 4:
                POWER.enabled = True
                POWER.note("Enable", before)
            elif minor == 5:
                POWER.enabled = False
                POWER.level = MODE_ON  # as the X server does: the monitor is on while DPMS is off
                POWER.note("Disable", before)
            elif minor == 6:
                level = struct.unpack(self.order + "H", request[4:6])[0]
                if POWER.enabled:
                    POWER.level = level
                POWER.note("ForceLevel(%s)" % LEVELS.get(level, str(level)), before)
        return struct.pack(self.order + "BBH", NO_OPERATION, 0, 1)

    # MARK: - The server's answers

    def from_server(self):
        self.relay(self.server, self.client, self.server_setup_size, self.answer_size, self.answer)

    def server_setup_size(self, buffer):
        return None if len(buffer) < 8 else 8 + 4 * struct.unpack(self.order + "H", buffer[6:8])[0]

    def answer_size(self, buffer):
        if len(buffer) < 32:
            return None
        kind = buffer[0] & 0x7F
        if kind == 1 or kind == 35:  # a reply, or a generic event
            return 32 + 4 * struct.unpack(self.order + "I", buffer[4:8])[0]
        return 32

    def answer(self, reply):
        if reply[0] != 1:
            return reply  # an event or an error
        sequence = struct.unpack(self.order + "H", reply[2:4])[0]
        with self.lock:
            rewrite = self.rewrites.pop(sequence, None)
        if rewrite is None:
            return reply
        what, detail = rewrite
        if what == "query":
            if detail == b"XTEST":
                if reply[8]:
                    self.xtest = reply[9]
                return reply
            return reply[:8] + bytes([1, DPMS_OPCODE, 0, 0]) + reply[12:]
        with POWER.lock:
            if detail == 0:
                body = struct.pack(self.order + "HH", 1, 1)
            elif detail == 1:
                body = bytes([1])
            elif detail == 2:
                body = struct.pack(self.order + "HHH", *POWER.timeouts)
            else:
                body = struct.pack(self.order + "HB", POWER.level, 1 if POWER.enabled else 0)
        head = struct.pack(self.order + "BBHI", 1, 0, sequence, 0)
        return head + body + bytes(24 - len(body))


def pad(size):
    return (size + 3) & ~3


def close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def free_display():
    """A display number nobody holds, held from now on by its lock file."""
    for number in range(60, 200):
        lock = "/tmp/.X%d-lock" % number
        if os.path.exists(os.path.join(SOCKET_FOLDER, "X%d" % number)):
            continue
        try:
            descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(descriptor, ("%10d\n" % os.getpid()).encode())
        os.close(descriptor)
        return number, lock
    raise SystemExit("no free display number")


def connect_upstream(path):
    """A connection to the real server: at its abstract address first, as Xlib's own clients reach
    it, which belongs to this network namespace alone (another namespace's server of the same
    number may hold the socket file), then at the socket file."""
    for address in (b"\0" + path.encode(), path):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(address)
            return server
        except OSError:
            server.close()
    return None


def serve(listener, upstream):
    """Relays every client `listener` accepts to a connection of its own to the real server."""
    while True:
        try:
            client, _ = listener.accept()
        except OSError:
            return
        server = connect_upstream(upstream)
        if server is None:
            close(client)
            continue
        connection = Connection(client, server)
        threading.Thread(target=connection.from_client, daemon=True).start()
        threading.Thread(target=connection.from_server, daemon=True).start()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    upstream = os.path.join(SOCKET_FOLDER, "X%s" % sys.argv[1].lstrip(":"))
    number, lock = free_display()
    path = os.path.join(SOCKET_FOLDER, "X%d" % number)
    # Listening where Xlib looks first too (the abstract address), so that this namespace's
    # clients reach the proxy whoever else takes the number's socket file.
    listeners = []
    try:
        for address in (path, b"\0" + path.encode()):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(address)
            listener.listen(16)
            listeners.append(listener)
        for listener in listeners:
            threading.Thread(target=serve, args=(listener, upstream), daemon=True).start()
        print(number, flush=True)
        while True:
            signal.pause()
    finally:
        for listener in listeners:
            listener.close()
        for leftover in (path, lock):
            try:
                os.unlink(leftover)
            except OSError:
                pass


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
