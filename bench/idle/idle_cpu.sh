#!/usr/bin/env bash
# The idle CPU of the real program with 10,000 plans against a bare WebKitGTK window, each
# alone under its own Xvfb for 60 s after a 20 s settling time: user plus system CPU of the
# process and all its descendants (WebKit's web and network processes included), read from
# /proc. Not part of ./test.sh: it takes three minutes and measures, it does not check.
# Usage: bench/idle/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
seconds=${2:-60}
SUITE=idle-cpu
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$@"
require_tools Xvfb openbox xprop python3 gcc pkg-config
x_session_workdir
start_x_session
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LC_ALL=C.UTF-8

bare="$work/bare_webkit_window"
gcc -O2 -o "$bare" "$repo/bench/idle/bare_webkit_window.c" $(pkg-config --cflags --libs webkit2gtk-4.1) || exit 1

# CPU ticks (user + system) of a process and its descendants, "total N", then one line per
# thread of the process itself: "tid name N".
tree_cpu() {
  python3 - "$1" <<'PYTHON'
import os, sys
root = int(sys.argv[1])
def stat(path):
    text = open(path).read()
    fields = text[text.rindex(")") + 2:].split()
    return text[text.index("(") + 1:text.rindex(")")].replace(" ", "_"), int(fields[1]), int(fields[11]) + int(fields[12])
processes = {}
for entry in os.listdir("/proc"):
    if entry.isdigit():
        try:
            processes[int(entry)] = stat(f"/proc/{entry}/stat")
        except (OSError, ValueError):
            pass
total, todo, seen = 0, [root], set()
while todo:
    pid = todo.pop()
    if pid in seen or pid not in processes:
        continue
    seen.add(pid)
    total += processes[pid][2]
    todo += [child for child, (_, parent, _) in processes.items() if parent == pid]
print(f"total {total}")
for tid in os.listdir(f"/proc/{root}/task"):
    try:
        name, _, ticks = stat(f"/proc/{root}/task/{tid}/stat")
    except (OSError, ValueError):
        continue
    print(f"{tid} {name} {ticks}")
PYTHON
}

measure() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  pids+=($pid)
  sleep 20
  tree_cpu "$pid" >"$work/$name.before"
  sleep "$seconds"
  tree_cpu "$pid" >"$work/$name.after"
  kill -TERM "$pid" 2>/dev/null
  sleep 2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  python3 - "$work/$name.before" "$work/$name.after" "$name" "$seconds" <<'PYTHON'
import os, sys
read = lambda path: {line.split()[0]: (line.split()[-2], int(line.split()[-1])) for line in open(path)}
before, after, name, seconds = read(sys.argv[1]), read(sys.argv[2]), sys.argv[3], sys.argv[4]
tick = os.sysconf("SC_CLK_TCK")
print(f"{name}: {(after['total'][1] - before['total'][1]) / tick:.3f} CPU-s in {seconds} s; its own threads:")
by_thread = {}
for key, (thread, ticks) in after.items():
    if key != "total" and key in before:
        by_thread[thread] = by_thread.get(thread, 0) + ticks - before[key][1]
for thread, ticks in sorted(by_thread.items(), key=lambda item: -item[1]):
    if ticks:
        print(f"  {thread}: {ticks / tick:.2f}")
PYTHON
}

home="$work/home"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_DATA_HOME/Vaskel/data" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
TARN_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TARN_PORT
# A few years of daily work: 10,000 plans, one in ten pending, each with an early hint.
python3 - "$XDG_DATA_HOME/Vaskel/data" <<'PYTHON'
import datetime, json, os, sys
now = datetime.datetime.now(datetime.timezone.utc)
stamp = lambda moment: moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"
pending, done = [], []
for i in range(10000):
    at = now + datetime.timedelta(hours=i - 9000)
    plan = {"id": f"plan-{i}", "title": f"季度汇报材料整理 {i}", "content": "与财务核对数字", "importance": 3,
            "remindAt": stamp(at), "remindOffsets": [600000], "tags": ["工作"], "repeat": "none",
            "createdAt": stamp(at), "updatedAt": stamp(at)}
    if i % 10 == 0 and i > 9000:
        plan["status"] = "pending"; pending.append(plan)
    else:
        plan["status"] = "done"; plan["completedAt"] = stamp(at); done.append(plan)
folder = sys.argv[1]
json.dump({"version": 1, "plans": pending}, open(os.path.join(folder, "plans.json"), "w"), ensure_ascii=False)
json.dump({"version": 1, "plans": done}, open(os.path.join(folder, "plans-archive.json"), "w"), ensure_ascii=False)
PYTHON

measure bare "$bare"
measure vaskel "$build/vaskel"
