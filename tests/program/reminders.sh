#!/usr/bin/env bash
# The reminder pages in the real program (the `vaskel` executable) under its own X server
# (Xvfb), window manager (openbox) and session bus, once in the light and once in the dark
# theme: plans that fall due a few seconds after the start raise the pop-up at the bottom
# right with its page drawn and its ring playing through GStreamer (autoaudiosink, every real
# output ranked out, so it plays into its fake sink), the bar turns red, and a click on
# "不再提醒" stores ackAt, one pop-up after the other. Screenshots of the pop-up at each
# importance and of the bar go to BUILD_DIR/screenshots.
# Usage: tests/program/reminders.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/release)
# Prints one line "reminders: N passed, M failed"; exits non-zero when anything failed.
# VASKEL_REMINDERS_KEEP=1 keeps the work folder of a failed run, =all of any run.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${VASKEL_BUILD:-build/release}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
vaskel=$build/vaskel
shots=$build/screenshots

SUITE=reminders
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

export LC_ALL=C.UTF-8
require_tools Xvfb openbox xdotool xprop xwininfo import convert python3
[ -x "$vaskel" ] || fail "vaskel built" "$vaskel not found"
[ "$failed" -eq 0 ] || finish

x_session_signal=KILL
x_session_workdir
start_x_session
mkdir -p "$shots"

# The test's choices, not the product's: no GPU under Xvfb, no inspector, no re-remind; no
# sound card either, so the ring goes to autoaudiosink's fake sink, and GStreamer logs its
# state changes and the file it opens.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
unset TARN_CDP_PORT TARN_REREMIND_MS PULSE_SERVER
export GST_PLUGIN_FEATURE_RANK=pulsesink:NONE,pipewiresink:NONE,alsasink:NONE,oss4sink:NONE,osssink:NONE,jackaudiosink:NONE,openalsink:NONE
export GST_DEBUG=GST_STATES:4,filesrc:4 GST_DEBUG_NO_COLOR=1

# Where the windows stand on the 1920 by 1080 screen (56 pixels kept free at the bottom).
readonly popup_geometry="460 300 1436 700" bar_geometry="440 46 740 0"
# The right end of the pop-up's action row: "不再提醒" sits there, inside the 16-pixel padding.
readonly ack_dx=$((460 - 16 - 20)) ack_dy=$((300 - 16 - 15))

fresh_home() {
  home="$work/$1"
  export HOME="$home"
  export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
  export XDG_RUNTIME_DIR="$home/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  data="$XDG_DATA_HOME/Vaskel/data"
  mkdir -p "$data"
  export GST_DEBUG_FILE="$home/gstreamer.log"
  TARN_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export TARN_PORT
}

# seed_plans THEME: four plans due 4 s from now, one of each importance, and one for later.
seed_plans() {
  python3 - "$data" "$1" <<'PYTHON'
import datetime, json, os, sys
folder, theme = sys.argv[1], sys.argv[2]
now = datetime.datetime.now(datetime.timezone.utc)
stamp = lambda moment: moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"
due = stamp(now + datetime.timedelta(seconds=4))
texts = {
    5: ("服务器磁盘告警，立即处理", "数据盘已用 95%，清理日志或扩容。\n- [ ] 清理 /var/log\n- [ ] 通知运维值班"),
    4: ("提交季度预算报告", "和财务核对第三季度的数字，下午三点前发给部门负责人。"),
    3: ("周例会", ""),
    2: ("给绿植浇水", "办公室窗台的两盆。"),
}
plans = [{"id": f"due-{level}", "title": title, "content": content, "status": "pending", "importance": level,
          "remindAt": due, "tags": [["汇报", "项目"], ["项目"], ["会议"], []][5 - level],
          "createdAt": stamp(now), "updatedAt": stamp(now)} for level, (title, content) in texts.items()]
plans.append({"id": "later", "title": "下午评审新版设计稿", "content": "", "status": "pending", "importance": 3,
              "remindAt": stamp(now + datetime.timedelta(hours=2)), "tags": ["会议"],
              "createdAt": stamp(now), "updatedAt": stamp(now)})
json.dump({"version": 1, "plans": plans}, open(os.path.join(folder, "plans.json"), "w"), ensure_ascii=False)
json.dump({"miniBarVisible": True, "theme": theme}, open(os.path.join(folder, "settings.json"), "w"))
PYTHON
}

geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2}
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print w, h, x, y}'
}
# pixel ID X Y: "R G B" of one pixel of the window.
pixel() {
  import -window "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -n1 | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
# The importance whose colour strip the pop-up shows at its left edge, or nothing.
importance_drawn() {
  local rgb
  rgb=$(pixel "$1" 3 150)
  python3 - "$theme" $rgb <<'PYTHON'
import sys
theme, rgb = sys.argv[1], [int(v) for v in sys.argv[2:5]]
strips = {"light": {5: "C8402E", 4: "B5700F", 3: "3A6FA8", 2: "777166"},
          "dark": {5: "E8604C", 4: "D98E3B", 3: "7FA6C9", 2: "8A8175"}}[theme]
for level, hex_colour in strips.items():
    if all(abs(rgb[i] - int(hex_colour[2 * i:2 * i + 2], 16)) <= 3 for i in range(3)):
        print(level)
PYTHON
}
# red_pixels ID X Y W H: how many pixels of that part of the window are a strong red.
red_pixels() {
  import -window "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null | python3 -c '
import re, sys
count = 0
for line in sys.stdin:
    found = re.search(r"\((\d+),(\d+),(\d+)", line)
    if found and not line.startswith("#"):
        r, g, b = map(int, found.groups())
        count += r >= 150 and r - g >= 90 and b <= 110
print(count)'
}
# is_red R G B: a strong red (the brown of the tag logo is not).
is_red() { [ "$1" -ge 150 ] && [ $(($1 - $2)) -ge 90 ] && [ "$3" -le 110 ]; }
# The ids of the stored plans with ackAt set, in file order.
acknowledged() {
  python3 - "$data/plans.json" <<'PYTHON'
import json, sys
try:
    plans = json.load(open(sys.argv[1], encoding="utf-8"))["plans"]
except (OSError, ValueError, KeyError):
    sys.exit(0)
print(" ".join(plan["id"] for plan in plans if plan.get("ackAt")))
PYTHON
}
acknowledged_count() { [ "$(acknowledged | wc -w)" -ge "$1" ]; }
rings_played() { grep -c '<vaskel-ring> completed state change to PLAYING' "$GST_DEBUG_FILE" 2>/dev/null; }

for theme in light dark; do
  echo "-- $theme"
  fresh_home "$theme"
  seed_plans "$theme"
  launch_vaskel "$home/vaskel"

  bar=""
  wait_for 300 visible_window "Vaskel - 提醒小条" && bar=$(visible_window "Vaskel - 提醒小条")
  check "$theme: the bar is shown at the start" "$(tail -3 "$home/vaskel.err")" test -n "$bar"
  popup=""
  wait_for 300 visible_window "计划提醒 - Vaskel" && popup=$(visible_window "计划提醒 - Vaskel")
  if [ -z "$popup" ]; then
    fail "$theme: the due plans raise the pop-up" "no visible pop-up; $(tail -3 "$home/vaskel.err")"
    kill -KILL "$vaskel_pid" 2>/dev/null
    continue
  fi
  pass "$theme: the due plans raise the pop-up"
  check "$theme: the pop-up stands at the bottom right ($popup_geometry)" "got $(geometry "$popup")" \
    test "$(geometry "$popup")" = "$popup_geometry"
  if [ -n "$bar" ]; then
    check "$theme: the bar stands at the top ($bar_geometry)" "got $(geometry "$bar")" \
      test "$(geometry "$bar")" = "$bar_geometry"
    sleep 0.5  # the bar's slide-in
    # A spot below the title, clear of text: the strip's own colour.
    read -r r g b <<<"$(pixel "$bar" 330 40)"
    check "$theme: the bar flashes red for the plan that fell due" "pixel $r $g $b" is_red "$r" "$g" "$b"
    import -window "$bar" "$shots/mini-bar-alerting-$theme.png"
  fi

  seen="" previous_acks=""
  for round in 1 2 3 4; do
    level=""
    for _ in $(seq 1 100); do
      level=$(importance_drawn "$popup")
      [ -n "$level" ] && ! grep -qw "$level" <<<"$seen" && break
      level=""
      sleep 0.1
    done
    if [ -z "$level" ]; then
      fail "$theme: pop-up $round draws a reminder not shown before" "strip $(pixel "$popup" 3 150); seen $seen"
      break
    fi
    pass "$theme: pop-up $round draws the page of an importance-$level plan"
    seen="$seen $level"
    sleep 0.3  # the web view's last frame after the colours
    import -window "$popup" "$shots/reminder-importance-$level-$theme.png"
    if [ "$round" = 1 ]; then
      check "$theme: the ring plays through GStreamer's fake sink" "$(rings_played) plays; $(grep -c fake-audio-sink "$GST_DEBUG_FILE" 2>/dev/null) fake-sink lines" \
        sh -c "[ \$(grep -c '<vaskel-ring> completed state change to PLAYING' '$GST_DEBUG_FILE') -ge 1 ] &&
               grep -q \"child 'fake-audio-sink' changed state to 4(PLAYING)\" '$GST_DEBUG_FILE' &&
               grep -q 'opening file $XDG_RUNTIME_DIR/tarn-Ring01-$vaskel_pid.wav' '$GST_DEBUG_FILE'"
    fi
    read -r _ _ x y <<<"$(geometry "$popup")"
    xdotool mousemove $((x + ack_dx)) $((y + ack_dy)) click 1
    if wait_for 50 acknowledged_count "$round"; then
      acked=$(acknowledged | tr ' ' '\n' | grep -v -x -F -f <(printf '%s\n' $previous_acks) | head -n1)
      check "$theme: the click on 不再提醒 stores ackAt for the plan shown" "acknowledged: $(acknowledged)" \
        test "$acked" = "due-$level"
    else
      fail "$theme: the click on 不再提醒 stores ackAt" "acknowledged: $(acknowledged)"
      break
    fi
    previous_acks=$(acknowledged)
  done
  check "$theme: every pop-up rang" "$(rings_played) plays" sh -c "[ $(rings_played) -ge 4 ]"
  check "$theme: the pop-up hides after the last answer" "$(xwininfo -id "$popup" | grep 'Map State')" \
    wait_for 30 sh -c "xwininfo -id $popup | grep -q IsUnMapped"

  if [ -n "$bar" ]; then
    # With the four answered, the bar shows the plan for later: its red ends after the
    # ten-second flash, with the next data the back end sends (every five seconds).
    # No red left in the strip nor in its time and title.
    bar_is_plain() { [ "$(red_pixels "$bar" 8 2 420 42)" -eq 0 ]; }
    check "$theme: the bar leaves the red once the plans are answered" "red pixels remain" \
      wait_for 200 bar_is_plain
    import -window "$bar" "$shots/mini-bar-$theme.png"
  fi

  kill -TERM "$vaskel_pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$vaskel_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$vaskel_pid" 2>/dev/null
  wait "$vaskel_pid" 2>/dev/null
done

criticals=$(cat "$work"/*/vaskel.err 2>/dev/null | grep -E 'CRITICAL|GLib-GObject-WARNING')
check "no GTK or GLib criticals" "$(head -3 <<<"$criticals")" test -z "$criticals"
echo "screenshots: $shots"
finish
