#!/usr/bin/env python3
"""A program that fails the kill loop on purpose, so that kill_loop.sh sees its checks find
faults: it confirms an add 5 s before it is killed without ever writing it, and leaves a
plans-archive.json cut short. Speaks as kill_loop_program does; arguments RATE RUN."""

import json
import os
import sys
import time

data = os.path.join(os.environ["XDG_DATA_HOME"], "Vaskel", "data")
os.makedirs(data, exist_ok=True)
with open(os.path.join(data, "plans-archive.json"), "w") as archive:
    archive.write('{"plans":[{"id":"half')
print(f"load started {sys.argv[1]} {sys.argv[2]}", flush=True)
print("call 1 add_plan " + json.dumps({"data": {"title": f"k{sys.argv[2]} g1"}}), flush=True)
print(f"answer 1 {int(time.time() * 1000) - 5000} " + json.dumps({"id": "never-written"}), flush=True)
time.sleep(600)
