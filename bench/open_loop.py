#!/usr/bin/env python3
"""A command at 10,000 plans under a steady stream of changes, sent open loop (never waiting for
answers) to the program's back end through the browser shell (the same store, saver and writer
as the desktop program). Prints the answer times' median and 99th percentile, then checks that
the last change of every plan reached plans.json within the saver's bound.

Usage: open_loop.py SHELL [--plans N] [--rate R] [--seconds S]
"""

import argparse
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from kill_loop import Channel  # noqa: E402

SAVED_WITHIN_S = 1.0


def seed(data, count):
    os.makedirs(data, exist_ok=True)
    plans = [{"id": f"p-{i}", "title": f"季度计划评审 第{i}项 g0", "content": "- [ ] 准备材料\n会后整理纪要并分发。",
              "importance": 2 + i % 4, "remindAt": "2030-01-01T09:00:00.000Z", "repeat": "none",
              "status": "pending", "createdAt": "2024-02-20T09:30:00.000Z",
              "updatedAt": "2024-02-21T10:00:00.000Z", "tags": ["会议", "汇报"], "ackAt": None,
              "snoozed": 0, "remindOffsets": [900000, 3600000]} for i in range(count)]
    with open(os.path.join(data, "plans.json"), "w") as handle:
        json.dump({"plans": plans, "version": 1}, handle, ensure_ascii=False, separators=(",", ":"))


def start(shell, env):
    process = subprocess.Popen([shell], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    origin = key = None
    deadline = time.monotonic() + 60
    while key is None:
        ready, _, _ = select.select([process.stdout], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            process.kill()
            raise SystemExit("no main window within 60 s")
        message = json.loads(process.stdout.readline())
        if message.get("type") == "ready":
            origin = message["origin"]
        if message.get("type") == "window" and message.get("label") == "main":
            key = json.loads(re.search(r'var key = ("[^"]*");', message["init"]).group(1))
    threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
    channel = Channel(int(origin.rsplit(":", 1)[1]), origin, "main")
    channel.send(json.dumps({"type": "hello", "key": key, "label": "main"}))
    return process, channel, key


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shell")
    parser.add_argument("--plans", type=int, default=10000)
    parser.add_argument("--rate", type=float, default=200)
    parser.add_argument("--seconds", type=float, default=20)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vaskel-open-loop-")
    data = os.path.join(work, "Vaskel", "data")
    seed(data, options.plans)
    env = dict(os.environ, XDG_DATA_HOME=work, TZ="UTC")
    process, channel, key = start(options.shell, env)

    sent = {}
    answered = {}
    lock = threading.Lock()

    def receive():
        try:
            while True:
                message = json.loads(channel.receive())
                if message.get("type") == "answer":
                    with lock:
                        answered[message["id"]] = time.monotonic()
        except (ConnectionError, OSError, ValueError):
            pass

    threading.Thread(target=receive, daemon=True).start()
    # One list first, as the page does at its start, so the texts are made before timing.
    channel.send(json.dumps({"type": "invoke", "id": 0, "key": key, "command": "list_plans", "args": {}}))
    while 0 not in answered:
        time.sleep(0.05)

    last = {}
    begin = time.monotonic()
    call = 0
    while True:
        call += 1
        due = begin + call / options.rate
        if due - begin > options.seconds:
            break
        now = time.monotonic()
        if due > now:
            time.sleep(due - now)
        plan = f"p-{(call * 7919) % options.plans}"
        last[plan] = call
        with lock:
            sent[call] = time.monotonic()
        channel.send(json.dumps({"type": "invoke", "id": call, "key": key, "command": "update_plan",
                                 "args": {"id": plan, "patch": {"title": f"改 g{call}"}}}))
    last_sent = time.monotonic()
    while time.monotonic() < last_sent + 10:
        with lock:
            if len(answered) - 1 >= len(sent):
                break
        time.sleep(0.05)
    time.sleep(SAVED_WITHIN_S)
    with open(os.path.join(data, "plans.json"), encoding="utf-8") as handle:
        on_disk = {plan["id"]: plan["title"] for plan in json.load(handle)["plans"]}
    process.terminate()
    process.wait()
    channel.close()
    shutil.rmtree(work, ignore_errors=True)

    with lock:
        waits = [1000 * (answered[c] - sent[c]) for c in sent if c in answered]
    missing = [plan for plan, c in last.items() if on_disk.get(plan) != f"改 g{c}"]
    print(f"{options.plans} plans, {options.rate:.0f} changes/s for {options.seconds:.0f} s: "
          f"{len(waits)} of {len(sent)} answered, p50 {percentile(waits, 0.5):.1f} ms, "
          f"p99 {percentile(waits, 0.99):.1f} ms, max {max(waits):.1f} ms; "
          f"{len(missing)} plans not on disk {SAVED_WITHIN_S:.0f} s after the last change")
    return 0 if not missing and len(waits) == len(sent) else 1


if __name__ == "__main__":
    sys.exit(main())
