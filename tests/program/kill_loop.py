#!/usr/bin/env python3
"""The kill loop: a program is fed plan changes open loop, at rates up to 200 a second, and
killed with SIGKILL at a random moment, again and again on one data folder. After each kill
the data files must all read as whole JSON documents, and every change that the program
confirmed more than 1,000 ms before the kill must be on disk.

Two programs can be killed:
- the browser shell (the program's back end: the same store, saver and writer), fed through
  its WebSocket command channel by this script;
- with --program, the desktop program itself (kill_loop_program: the program's own start and
  GTK shell), whose main page sends the changes through its own command channel and which
  prints each change and its answer as they pass. It needs an X display (kill_loop.sh starts
  Xvfb).

Usage: kill_loop.py [--program] TARGET [--kills N] [--plans P] [--seed S] [--work DIR]
                    [--min-s A] [--max-s B]
(P: the size the plan list grows to, then holds at; 3000 by default.)
Prints one line per kill with -v, a summary, and a last line "kill-loop: P passed, F failed";
exits non-zero on any loss or damage.
"""

import argparse
import base64
import json
import os
import random
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATES = (20, 50, 100, 200)  # changes a second
CONFIRMED_BEFORE_S = 1.0    # a change confirmed this long before the kill must be on disk
DATA_FILES = ("plans.json", "plans-archive.json", "tombstones.json", "settings.json")


class Channel:
    """A minimal WebSocket client for the shell's command channel (text frames only)."""

    def __init__(self, port, origin, label):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET /__vaskel__/ipc?label={label} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                   f"Origin: {origin}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("handshake refused")
            head += chunk
        status, _, self.buffer = head.partition(b"\r\n\r\n")
        if b" 101 " not in status.split(b"\r\n")[0]:
            raise ConnectionError(status.split(b"\r\n")[0].decode())
        self.send_lock = threading.Lock()
        self.sock.settimeout(None)

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        with self.send_lock:
            self.sock.sendall(header + mask + masked)

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        """The next text message; raises ConnectionError once the shell is gone."""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("closed")
            if opcode == 0x1:
                return payload.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def read_data(data):
    """The plans on disk {id: generation} and the damaged files; plans of both files."""
    damaged = []
    plans = {}
    for name in DATA_FILES:
        path = os.path.join(data, name)
        if not os.path.exists(path):
            continue
        try:
            with open(path, "rb") as handle:
                document = json.loads(handle.read().decode("utf-8"))
        except (ValueError, UnicodeDecodeError) as error:
            damaged.append(f"{name}: {error}")
            continue
        if name.startswith("plans"):
            for plan in document.get("plans", []):
                plans[plan["id"]] = title_generation(plan.get("title", ""))
    for name in os.listdir(data):
        if ".corrupt-" in name:
            damaged.append(f"{name}: set aside at a start")
    return plans, damaged


class StartFailed(Exception):
    pass


def title_generation(title):
    match = re.fullmatch(r"k(\d+) g(\d+)", str(title))
    return int(match.group(2)) if match else 0


class ShellRun:
    """One start of the browser shell, its changes and their confirmations (times on
    time.monotonic)."""

    def __init__(self, shell, env, live, rng, number, errors, plans):
        begun = time.monotonic()
        self.process = subprocess.Popen([shell], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=errors)
        self.live = dict(live)  # id -> generation written last (sent)
        self.rng = rng
        self.number = number
        self.sent = {}       # call id -> (kind, plan id or None, generation)
        self.confirmed = {}  # call id -> (monotonic time, answer)
        self.lock = threading.Lock()
        self.added = 0
        self.plans = plans
        origin = port = key = None
        deadline = time.monotonic() + 60
        while key is None:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                self.process.kill()
                self.process.wait()
                raise StartFailed("no main window within 60 s")
            line = self.process.stdout.readline()
            if not line:
                self.process.wait()
                raise StartFailed(f"ended at its start with {self.process.returncode}")
            message = json.loads(line)
            if message.get("type") == "ready":
                origin = message["origin"]
                port = int(origin.rsplit(":", 1)[1])
            if message.get("type") == "window" and message.get("label") == "main":
                key = json.loads(re.search(r'var key = ("[^"]*");', message["init"]).group(1))
        self.channel = Channel(port, origin, "main")
        self.channel.send(json.dumps({"type": "hello", "key": key, "label": "main"}))
        self.key = key
        self.start_s = time.monotonic() - begun
        threading.Thread(target=self._drain_stdout, daemon=True).start()
        threading.Thread(target=self._receive, daemon=True).start()

    def _drain_stdout(self):
        for _ in self.process.stdout:
            pass

    def _receive(self):
        try:
            while True:
                message = json.loads(self.channel.receive())
                if message.get("type") != "answer" or "error" in message:
                    continue
                with self.lock:
                    self.confirmed[message["id"]] = (time.monotonic(), message.get("value"))
        except (ConnectionError, OSError, ValueError):
            pass

    def _invoke(self, call_id, command, args):
        self.channel.send(json.dumps({"type": "invoke", "id": call_id, "key": self.key,
                                      "command": command, "args": args}))

    def drive(self, seconds, rate):
        """Sends changes open loop (never waiting for answers) for `seconds`."""
        start = time.monotonic()
        call_id = 0
        while True:
            call_id += 1
            due = start + call_id / rate
            now = time.monotonic()
            if due - start > seconds:
                break
            if due > now:
                time.sleep(due - now)
            choice = self.rng.random()
            ids = list(self.live)
            # The list grows to `plans` plans, then holds there.
            add_share = 0.35 if len(ids) < self.plans else 0.15
            if choice < add_share or len(ids) < 5:
                self.added += 1
                generation = 1
                title = f"k{self.number} g{generation}"
                with self.lock:
                    self.sent[call_id] = ("add", None, generation)
                self._invoke(call_id, "add_plan", {"data": {"title": title, "remindAt": "2030-01-01T09:00:00.000Z"}})
            elif choice < add_share + 0.5:
                plan = self.rng.choice(ids)
                generation = self.live[plan] + 1
                self.live[plan] = generation
                with self.lock:
                    self.sent[call_id] = ("update", plan, generation)
                self._invoke(call_id, "update_plan", {"id": plan, "patch": {"title": f"k{self.number} g{generation}"}})
            else:
                plan = self.rng.choice(ids)
                del self.live[plan]
                with self.lock:
                    self.sent[call_id] = ("delete", plan, 0)
                self._invoke(call_id, "delete_plan", {"id": plan})
            # Adds learn their id from the answer; pick them up as they come.
            with self.lock:
                for cid, (kind, _, _) in list(self.sent.items()):
                    if kind == "add" and cid in self.confirmed:
                        answer = self.confirmed[cid][1]
                        if isinstance(answer, dict) and "id" in answer:
                            self.sent[cid] = ("added", answer["id"], 1)
                            self.live.setdefault(answer["id"], 1)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        killed_at = time.monotonic()
        self.process.wait()
        self.channel.close()
        return killed_at


class ProgramRun:
    """One start of the desktop program with the load in its main page; its changes and their
    answers as it printed them (times on the wall clock, which the program printed)."""

    def __init__(self, program, env, rate, number, errors, plans):
        begun = time.monotonic()
        # A session of its own, so that its web processes can be cleaned up after the kill.
        self.process = subprocess.Popen([program, str(rate), str(number), str(plans)], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=errors, start_new_session=True)
        self.sent = {}       # call number -> (kind, plan id or None, generation)
        self.confirmed = {}  # call number -> (wall-clock time, answer)
        self.lock = threading.Lock()
        self.started = threading.Event()
        self.failure = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.started.wait(60):
            self.kill()
            raise StartFailed("no load started within 60 s")
        if self.failure:
            self.kill()
            raise StartFailed(self.failure)
        self.start_s = time.monotonic() - begun

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            word, _, rest = line.partition(" ")
            try:
                if word == "call":
                    number, command, args = rest.split(" ", 2)
                    args = json.loads(args)
                    if command == "add_plan":
                        entry = ("add", None, 1)
                    elif command == "update_plan":
                        entry = ("update", args["id"], title_generation(args["patch"]["title"]))
                    else:
                        entry = ("delete", args["id"], 0)
                    with self.lock:
                        self.sent[int(number)] = entry
                elif word == "answer":
                    number, ms, value = rest.split(" ", 2)
                    with self.lock:
                        self.confirmed[int(number)] = (int(ms) / 1000, json.loads(value))
                elif line.startswith("load started"):
                    self.started.set()
                elif line.startswith("load failed"):
                    self.failure = line
                    self.started.set()
            except (ValueError, KeyError, TypeError):
                # A line cut short by the kill; the change it named is simply not counted.
                pass
        if not self.started.is_set():
            self.failure = f"ended at its start with {self.process.wait()}"
            self.started.set()

    def drive(self, seconds, rate):
        """The page sends the changes; the driver only picks the moment of the kill."""
        time.sleep(seconds)

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        killed_at = time.time()
        self.process.wait()
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # its web processes, if still there
        except (ProcessLookupError, PermissionError):
            pass
        self.reader.join(10)
        return killed_at


def check(run, killed_at, on_disk):
    """The confirmed changes missing from disk, as texts."""
    cutoff = killed_at - CONFIRMED_BEFORE_S
    deleted_later = {plan for (kind, plan, _) in run.sent.values() if kind == "delete"}
    lost = []
    checked = 0
    with run.lock:
        items = [(cid, run.sent[cid], run.confirmed[cid]) for cid in run.confirmed if cid in run.sent]
    for cid, (kind, plan, generation), (when, answer) in items:
        if when > cutoff:
            continue
        checked += 1
        age = f"confirmed {1000 * (killed_at - when):.0f} ms before the kill"
        if kind in ("add", "added"):
            plan = answer.get("id") if isinstance(answer, dict) else None
            if plan and plan not in on_disk and plan not in deleted_later:
                lost.append(f"add {plan}, {age}")
        elif kind == "update":
            if answer is None:
                continue  # the plan was gone already
            if plan not in deleted_later and on_disk.get(plan, -1) < generation:
                lost.append(f"update {plan} g{generation} (disk {on_disk.get(plan)}), {age}")
        elif kind == "delete":
            if answer is True and plan in on_disk:
                lost.append(f"delete {plan}, {age}")
    return checked, lost


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target", help="the browser shell, or with --program kill_loop_program")
    parser.add_argument("--program", action="store_true")
    parser.add_argument("--kills", type=int, default=50)
    parser.add_argument("--plans", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--work", default=None)
    parser.add_argument("--min-s", type=float, default=1.2)
    parser.add_argument("--max-s", type=float, default=3.0)
    parser.add_argument("-v", "--verbose", action="store_true")
    options = parser.parse_args()

    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = options.work or tempfile.mkdtemp(prefix="vaskel-kill-loop-")
    os.makedirs(work, exist_ok=True)
    data_home = os.path.join(work, "data-home")
    data = os.path.join(data_home, "Vaskel", "data")
    env = dict(os.environ, XDG_DATA_HOME=data_home, TZ="UTC")
    env.pop("TARN_REREMIND_MS", None)
    if options.program:
        # A home of its own (autostart entry, caches, the single-instance port).
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime,
                   TARN_PORT=str(rng.randrange(20000, 40000)), WEBKIT_DISABLE_COMPOSITING_MODE="1",
                   NO_AT_BRIDGE="1", GTK_A11Y="none")
        env.pop("TARN_CDP_PORT", None)

    kills = confirmed_total = checked_total = 0
    lost_total = []
    damaged_total = []
    live = {}
    started = time.monotonic()
    errors_path = os.path.join(work, "program-stderr.txt" if options.program else "shell-stderr.txt")
    failed_starts = []
    sent_total = 0
    for number in range(1, options.kills + 1):
        seconds = rng.uniform(options.min_s, options.max_s)
        rate = rng.choice(RATES)
        with open(errors_path, "w") as errors:
            try:
                if options.program:
                    run = ProgramRun(options.target, env, rate, number, errors, options.plans)
                else:
                    run = ShellRun(options.target, env, live, rng, number, errors, options.plans)
            except StartFailed as failure:
                tail = open(errors_path, errors="replace").read()[-2000:]
                failed_starts.append(f"start {number}: {failure}: {tail}")
                print(f"start {number} failed: {failure}\n{tail}", flush=True)
                live, _ = read_data(data)
                continue
        run.drive(seconds, rate)
        killed_at = run.kill()
        kills += 1
        on_disk, damaged = read_data(data)
        checked, lost = check(run, killed_at, on_disk)
        sent_total += len(run.sent)
        confirmed_total += len(run.confirmed)
        checked_total += checked
        lost_total += [f"kill {number}: {text}" for text in lost]
        damaged_total += [f"kill {number}: {text}" for text in damaged]
        if options.verbose:
            print(f"kill {number}: started in {run.start_s:.1f} s, {rate}/s for {seconds:.2f} s, {len(run.sent)} sent, "
                  f"{len(run.confirmed)} confirmed, {checked} checked, {len(lost)} lost, "
                  f"{len(damaged)} damaged, {len(on_disk)} plans", flush=True)
            for text in lost[:5]:
                print(f"  lost: {text}", flush=True)
        live = on_disk  # the next start begins from what is on disk
        if damaged:
            break

    elapsed = time.monotonic() - started
    print(f"seed {seed}: {kills} kills in {elapsed:.0f} s, {sent_total} changes sent, {confirmed_total} confirmed, "
          f"{checked_total} confirmed more than 1,000 ms before their kill, "
          f"{len(lost_total)} of them missing, {len(damaged_total)} damaged files, "
          f"{len(failed_starts)} failed starts")
    for text in (lost_total + damaged_total + failed_starts)[:20]:
        print("  " + text)
    failed = 1 if lost_total or damaged_total or failed_starts else 0
    print(f"kill-loop: {1 - failed} passed, {failed} failed")
    if not options.work and not failed:
        subprocess.run(["rm", "-rf", work])
    return failed


if __name__ == "__main__":
    sys.exit(main())
