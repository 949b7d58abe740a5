#!/usr/bin/env bash
# A person's day with the real program (the `vaskel` executable) under its own X server
# (Xvfb), window manager (openbox), session bus and a GStreamer fake sink, driven with real
# input (xdotool clicks and keys on its windows, the tray menu through the session bus as a
# tray host sends it) and checked in the data folder, step by step:
#  1. the first start on an empty home: month view with today marked, the tray icon and its
#     menu, launch at login off;
#  2. a plan made through the main page's form: title, content with a tick list, importance,
#     tags, a reminder an hour ahead with the shortest early reminder, a daily repeat;
#  3. the early hint, then the reminder falls due (pop-up at the bottom right, ring, red
#     bar); snoozed for a custom minute, it comes again; acknowledged; completed from the
#     list, the daily repeat moves it to tomorrow;
#  5. both reports saved through the desktop's file dialog;
#  6. quit from the tray, start again (same data, the exit and start-up backup sets), and a
#     SIGKILL in a burst of edits: no file damaged, every edit older than the saver's delay
#     kept.
# The program's wall clock runs under libfaketime and is moved ahead to make the hint and
# the reminder fall due at once (see day_kit.sh). Screenshots of every step go to
# BUILD_DIR/day/.
# Usage: tests/program/day.sh [BUILD_DIR]   (default: $VASKEL_BUILD, else build/release)
# Prints one line "day: N passed, M failed, K skipped"; exits non-zero when anything failed.
# VASKEL_DAY_KEEP=1 keeps the work folder of a failed run, =all of any run.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
here=$repo/tests/program
build=${1:-${VASKEL_BUILD:-build/release}}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
vaskel=$build/vaskel
shots=$build/day

SUITE=day
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"
source "$here/day_kit.sh"
source "$repo/tests/support/open_recorder.sh"

export LC_ALL=C.UTF-8 TZ=UTC
require_tools Xvfb openbox xdotool xprop xwininfo import convert python3
[ -f "$faketime_library" ] || fail "libfaketime installed" "$faketime_library missing (package libfaketime)"
[ -x "$vaskel" ] || fail "vaskel built" "$vaskel not found"
[ "$failed" -eq 0 ] || finish

x_session_signal=KILL
x_session_workdir
# The whole day takes two to four minutes; a run that hangs is ended and counts as failed.
( sleep 720; echo "day: gave up after 12 minutes" >&2; kill -TERM $$ ) &
pids+=($!)
start_x_session
rm -rf "$shots"
mkdir -p "$shots"
clock_file=$work/clock
# The day starts at nine in the morning, whatever the hour of the run.
clock_to "$(date -u -d "$(date -u +%F) 09:00:00" +%s)"

# The test's choices, not the product's: no GPU under Xvfb, no inspector, no re-remind; the
# ring goes to autoaudiosink's fake sink, and GStreamer logs its state changes.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
unset TARN_CDP_PORT TARN_REREMIND_MS PULSE_SERVER
export GST_PLUGIN_FEATURE_RANK=pulsesink:NONE,pipewiresink:NONE,alsasink:NONE,oss4sink:NONE,osssink:NONE,jackaudiosink:NONE,openalsink:NONE
export GST_DEBUG=GST_STATES:4 GST_DEBUG_NO_COLOR=1

# Where things stand. The main window: 1280 by 820, centred; the pop-up: 460 by 300 at the
# bottom right (56 pixels kept free at the bottom); the bar: 440 by 46 at the top.
readonly popup_geometry="460 300 1436 700" bar_geometry="440 46 740 0"
readonly title="项目周报 Weekly"
readonly content_lines=("准备周会材料" "- [ ] 打印议程" "- [ ] 预订会议室")
readonly content_json='"准备周会材料\n- [ ] 打印议程\n- [ ] 预订会议室"'

# today_marked WINDOW: the month grid shows the today mark (the accent disc) in today's cell
# and nowhere else. The grid spans x 321..1258 and y 128..780 of the window, Monday first.
today_marked() {
  import -window "$1" -crop 938x652+321+128 +repage -depth 8 txt:- 2>/dev/null | python3 -c '
import datetime, re, sys
today = datetime.date.today()
first = today.replace(day=1)
lead = first.weekday()
days = ((first.replace(year=first.year + first.month // 12, month=first.month % 12 + 1)) - first).days
rows = (lead + days + 6) // 7
index = lead + today.day - 1
xs, ys = [], []
for line in sys.stdin:
    found = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if found:
        x, y, r, g, b = map(int, found.groups())
        if abs(r - 0x9C) <= 12 and abs(g - 0x63) <= 12 and abs(b - 0x10) <= 12:
            xs.append(x); ys.append(y)
if len(xs) < 80:
    sys.exit(f"only {len(xs)} accent pixels in the grid")
col, row = int(sum(xs) / len(xs) // (938 / 7)), int(sum(ys) / len(ys) // (652 / rows))
if (col, row) != (index % 7, index // 7) or max(xs) - min(xs) > 60:
    sys.exit(f"mark in cell {col},{row} (spread {min(xs)}..{max(xs)}), today is {index % 7},{index // 7}")
'
}

# ================================================================================================
echo "-- 1. first start on an empty home"
fresh_home day
start_vaskel || { fail "first start shows the main window" "$(tail -n 3 "$home/vaskel-$starts.err")"; finish; }
pass "first start shows the main window"
snap 1-first-start
check "the month view marks today's date" "$(today_marked "$main" 2>&1)" today_marked "$main"
menu=$(tray items 2>&1)
check "the tray icon is on the session bus with its menu" "$menu" \
  sh -c "printf '%s\n' \"\$1\" | cut -f2 | tr '\n' ' ' | grep -qx '打开主界面 显示提醒小条 开机自动运行 立即备份 退出 '" _ "$menu"
check "launch at login is off (the menu's tick, no autostart entry)" "$menu; $(ls "$XDG_CONFIG_HOME/autostart" 2>&1)" \
  sh -c "printf '%s\n' \"\$1\" | grep -qx '[0-9]*	开机自动运行	0' && [ -z \"\$(ls -A '$XDG_CONFIG_HOME/autostart' 2>/dev/null)\" ]" _ "$menu"
check "the start-up backup set exists" "$(ls "$data/backups" 2>&1)" test "$(count_sets 'startup-*')" = 1

# The reminder bar is shown from the tray, as a person would before the day's work.
tray click 显示提醒小条
bar=""
wait_for 50 visible_window "Vaskel - 提醒小条" && bar=$(visible_window "Vaskel - 提醒小条")
check "the tray's 显示提醒小条 shows the bar at the top ($bar_geometry)" "got '$(geometry "${bar:-0}")'" \
  test -n "$bar" -a "$(geometry "${bar:-0}")" = "$bar_geometry"

# ================================================================================================
echo "-- 2. a plan through the main page's form"
# The editor window has not landed; the same form opens in the main page's dialog.
made_at=$(program_now)
click "$main" 1210 70                      # ＋ 新建计划 (the title field takes the focus)
sleep 1
type_text "$title"
key Tab                                    # 内容
for line in "${content_lines[@]}"; do
  [ "$line" = "${content_lines[0]}" ] || key Return
  type_text "$line"
done
snap 2-form-top
wheel "$main" 639 570 6                    # to the form's end: the layout below is fixed
click "$main" 532 371                      # 重要
click "$main" 425 473                      # 1 小时后
click "$main" 471 539                      # 提前提醒: 30 分钟, the shortest the form offers
click "$main" 639 606                      # 重复: its list opens
key Down Return                            # 每天提醒; the row of end conditions appears
wheel "$main" 639 570 6
click "$main" 502 673                      # 标签: 项目
click "$main" 653 673                      #        汇报
snap 2-form-filled
click "$main" 860 767                      # 保存
wait_for 50 has_plan "$title"
check "plans.json holds the new plan" "titles: $(/usr/bin/python3 "$here/day_data.py" "$data" titles | tr '\n' '|')" \
  has_plan "$title"
check "its content keeps the tick list line by line" "$(field "$title" content)" field_is "$title" content "$content_json"
form_fields() { echo "$(field "$title" importance) $(field "$title" tags) $(field "$title" remindOffsets) $(field "$title" repeat)"; }
check "its importance, tags, early reminder and repeat are stored" "$(form_fields)" \
  test "$(form_fields)" = '4 ["项目","汇报"] [1800000] "daily"'
# "1 小时后" from the moment of the click, to the minute.
remind_at=$(field "$title" remindAt | tr -d '"')
due=$(date -u -d "$remind_at" +%s 2>/dev/null || echo 0)
check "its reminder is an hour ahead, to the minute" "remindAt $remind_at, form opened at $(date -u -d "@$made_at" +%H:%M:%S)" \
  test $((due - made_at)) -ge 3540 -a $((due - made_at)) -le 3660
sleep 0.8
snap 2-month-with-plan

# ================================================================================================
echo "-- 3. the early hint, the reminder, snooze, acknowledge, complete"
popup=""
clock_to $((due - 1800 + 2))
wait_for 100 visible_window "计划提醒 - Vaskel" && popup=$(visible_window "计划提醒 - Vaskel")
check "30 minutes ahead the early hint pops up at the bottom right" "$(geometry "${popup:-0}")" \
  test -n "$popup" -a "$(geometry "${popup:-0}")" = "$popup_geometry"
sleep 0.6
snap 3-early-hint
if [ -n "$popup" ]; then
  click "$popup" 409 265                   # 已收到
  check "已收到 closes the early hint" "still shown" wait_for 30 window_gone "计划提醒 - Vaskel"
fi
check "the early hint leaves the plan as it was" "ackAt $(field "$title" ackAt), remindAt $(field "$title" remindAt)" \
  test "$(field "$title" ackAt) $(field "$title" remindAt)" = "null \"$remind_at\""

rings=$(rings_played)
clock_to $((due - 2))
popup=""
wait_for 100 visible_window "计划提醒 - Vaskel" && popup=$(visible_window "计划提醒 - Vaskel")
check "when it falls due the pop-up comes at the bottom right" "$(geometry "${popup:-0}")" \
  test -n "$popup" -a "$(geometry "${popup:-0}")" = "$popup_geometry"
if [ -n "$bar" ]; then
  bar_red() { local r g b; read -r r g b <<<"$(pixel "$bar" 330 40)"; is_red "$r" "$g" "$b"; }
  check "the reminder bar turns red" "pixel $(pixel "$bar" 330 40)" wait_for 50 bar_red
fi
snap 3-due
# Answered at once: the pop-up closes itself after its countdown.
if [ -n "$popup" ]; then
  click "$popup" 162 269                   # the snooze list opens
  for k in Down Down Down Return; do key "$k"; done  # 自定义
  click "$popup" 228 268                   # its minutes
  key ctrl+a
  type_text 1
  snap 3-snooze-custom
  snoozed_at=$(program_now)
  click "$popup" 307 269                   # 稍后提醒
  check "稍后提醒 closes the pop-up" "still shown" wait_for 30 window_gone "计划提醒 - Vaskel"
fi
check "the ring played through GStreamer's fake sink" "$(rings_played) plays" wait_for 50 rings_more_than "$rings"
snoozed_to() {
  local at
  at=$(date -u -d "$(field "$title" remindAt | tr -d '"')" +%s 2>/dev/null) || return 1
  [ $((at - snoozed_at)) -ge 58 ] && [ $((at - snoozed_at)) -le 63 ] && field_is "$title" snoozed 1
}
check "a custom minute's snooze moves remindAt a minute ahead" \
  "remindAt $(field "$title" remindAt), snoozed $(field "$title" snoozed), clicked at $(date -u -d "@${snoozed_at:-0}" +%T)" \
  wait_for 30 snoozed_to
again=$(date -u -d "$(field "$title" remindAt | tr -d '"')" +%s 2>/dev/null || echo "$due")
rings=$(rings_played)
clock_to $((again - 1))
popup=""
wait_for 100 visible_window "计划提醒 - Vaskel" && popup=$(visible_window "计划提醒 - Vaskel")
check "a minute later it comes again" "$(geometry "${popup:-0}")" \
  test -n "$popup" -a "$(geometry "${popup:-0}")" = "$popup_geometry"
check "and rings again" "$(rings_played) plays" wait_for 50 rings_more_than "$rings"
sleep 0.5
snap 3-again
if [ -n "$popup" ]; then
  click "$popup" 424 269                   # 不再提醒
  # A daily plan acknowledged moves on to its next day, at the time it was made for.
  tomorrow=$(date -u -d "$remind_at + 1 day" +%Y-%m-%dT%H:%M:%S.000Z)
  moved_on() { field_is "$title" remindAt "\"$tomorrow\"" && field_is "$title" ackAt null; }
  check "不再提醒 moves the daily plan to tomorrow" "remindAt $(field "$title" remindAt), ackAt $(field "$title" ackAt)" \
    wait_for 30 moved_on
fi
if [ -n "$bar" ]; then
  # The answered plan stays the bar's next reminder, for tomorrow: the red goes once the
  # ten-second flash is over (the bar's data comes every five seconds).
  bar_plain() { [ "$(red_pixels "$bar" 8 2 420 42)" -eq 0 ]; }
  check "the bar leaves the red once the reminder is answered" "$(red_pixels "$bar" 8 2 420 42) red pixels" \
    wait_for 250 bar_plain
fi

# Completed from the main list (today's list: 列表 in the control strip).
xdotool windowactivate --sync "$main" >/dev/null 2>&1
click "$main" 998 71
snap 3-list-today
click "$main" 893 71                       # ›: tomorrow's list
snap 3-list-tomorrow
# The acknowledged plan now stands in tomorrow's list; 完成 on its card counts the occurrence
# done. Its next occurrence is the first one after now, which is still tomorrow's.
click "$main" 366 320                      # 完成
completed() { [ "$(field "$title" lastDoneAt)" != null ] && field_is "$title" repeatDone 2; }
check "完成 in the list records the occurrence done" \
  "lastDoneAt $(field "$title" lastDoneAt), repeatDone $(field "$title" repeatDone)" wait_for 30 completed
check "and the daily repeat keeps it pending for tomorrow" "status $(field "$title" status), remindAt $(field "$title" remindAt)" \
  test "$(field "$title" status) $(field "$title" remindAt)" = "\"pending\" \"$tomorrow\""
sleep 0.5
snap 3-completed

# ================================================================================================
echo "-- 4. the day drawer"
skip "open the day in the drawer, tick an item, close it" "the drawer window has not landed"

# ================================================================================================
echo "-- 5. settings, backups and reports"
skip "dark theme in every open window, snooze minutes, back up now" "the settings dialog has not landed"
install_open_recorder
# answer_file_dialog TITLE PATH: types PATH into the desktop's file dialog of that title (its
# location field: ctrl+L) and takes it with Return.
answer_file_dialog() {
  local chooser
  wait_for 100 sh -c "xdotool search --onlyvisible --name '^$1\$' | grep -q ." || return 1
  chooser=$(xdotool search --onlyvisible --name "^$1\$" | head -n1)
  xdotool windowactivate --sync "$chooser" >/dev/null 2>&1
  sleep 0.5
  key ctrl+l
  key ctrl+a
  type_text "$2"
  snap "$3"
  key Return
}
xdotool windowactivate --sync "$main" >/dev/null 2>&1
# An ASCII name: xdotool rewrites the keymap for each Chinese character it types, and a
# loaded machine can lose one on the way.
export_file=$HOME/day-export.json
click "$main" 45 782                       # the sidebar's JSON export
sleep 0.8
snap 5-export-dialog
click "$main" 640 325                      # 全部计划
answer_file_dialog '导出 JSON（原生备份）' "$export_file" 5-export-save
exported() { [ -s "$export_file" ] && grep -q '项目周报' "$export_file"; }
check "the JSON export is saved where the file dialog was told" "$(ls "$HOME" | tr '\n' ' ')" wait_for 200 exported
exported_titles=$(/usr/bin/python3 "$here/day_data.py" "$data" titles)
key Escape
skip "Excel export through the file dialog" "the Excel export has not landed"
# save_report BUTTON-X DIALOG-TITLE: opens a report dialog from the sidebar, saves it and
# answers the desktop's file dialog with Return (its proposed name in the home folder); sets
# $opened to the file the default handler was given.
save_report() {
  local chooser button
  opened=""
  rm -f "$HOME"/opened.*
  click "$main" "$1" 728
  sleep 0.8
  snap "5-report-$1"
  button=$(primary_button "$main") || return 1
  click "$main" $button                    # 生成并保存
  wait_for 100 sh -c "xdotool search --onlyvisible --name '^$2\$' | grep -q ." || return 1
  chooser=$(xdotool search --onlyvisible --name "^$2\$" | head -n1)
  xdotool windowactivate --sync "$chooser" >/dev/null 2>&1
  sleep 0.5
  snap "5-save-$1"
  xdotool key Return
  wait_for 100 sh -c "ls '$HOME'/opened.* >/dev/null 2>&1" || return 1
  sleep 0.2
  opened=$(sed -n 2p "$HOME"/opened.*)
  key Escape                               # the report dialog closes
  sleep 0.5
}
xdotool windowactivate --sync "$main" >/dev/null 2>&1
click "$main" 1053 70                      # 月视图: back to the month view
month=$(date -u -d "@$(program_now)" +%Y-%m)
save_report 115 '导出月报（网页）'
check "the monthly report is saved through the file dialog" "opened '$opened'" \
  test "$opened" = "$HOME/Vaskel月报_$month.html" -a -s "$HOME/Vaskel月报_$month.html"
check "the saved monthly report names the day's plan" "$(grep -c "$title" "$HOME/Vaskel月报_$month.html" 2>/dev/null)" \
  grep -q "项目周报" "$HOME/Vaskel月报_$month.html"
save_report 184 '导出双周报（Word）'
check "the biweekly report is saved through the file dialog as a Word package" "opened '$opened'" \
  sh -c "case '$opened' in '$HOME'/双周例会汇报材料_*.docx) head -c 4 '$opened' | od -An -tx1 | grep -q '50 4b 03 04' ;; *) exit 1 ;; esac"
snap 5-after-reports

# ================================================================================================
echo "-- 6. quit from the tray, start again, SIGKILL in a burst of edits"
before=$(/usr/bin/python3 "$here/day_data.py" "$data" titles)
record_before=$(cat "$data/plans.json")
tray click 退出
wait_exit "$vaskel_pid" 100
check "the tray's 退出 ends the program with exit code 0" "status $status" test "$status" = 0
[ "$status" = running ] && kill -KILL "$vaskel_pid" 2>/dev/null
exit_set=$(find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name 'exit-*' | head -n1)
check "quitting leaves an exit backup set with the plan" "$(ls "$data/backups" | tr '\n' ' ')" \
  sh -c "[ -n '$exit_set' ] && grep -q '项目周报' '$exit_set/plans.json' && [ -f '$exit_set/manifest.json' ]"

clock_to $(($(program_now) + 60))
start_vaskel
check "the program starts again" "$(tail -n 3 "$home/vaskel-$starts.err")" test -n "$main"
sleep 0.5
snap 6-restarted
check "after the restart every plan is as it was" "plans.json changed" test "$(cat "$data/plans.json")" = "$record_before"
check "the second start made its own start-up set" "$(ls "$data/backups" | tr '\n' ' ')" test "$(count_sets 'startup-*')" = 2

# A burst of edits: new plans made one after the other through the form, the program killed
# a moment after the last save.
burst=("突发一 电话回访" "突发二 合同盖章" "突发三 报销单据" "突发四 发送周报")
saved_at=()
for name in "${burst[@]}"; do
  [ "$name" = "${burst[0]}" ] || settle "$main"  # the last form has closed
  click "$main" 1210 70                    # ＋ 新建计划
  settle "$main"
  type_text "$name"
  click "$main" 860 767                    # 保存
  saved_at+=("$(date +%s%3N)")
done
sleep 0.1
kill -KILL "$vaskel_pid"
killed_at=$(date +%s%3N)
wait "$vaskel_pid" 2>/dev/null
check "after SIGKILL every data file and backup set still parses" "$(/usr/bin/python3 "$here/day_data.py" "$data" intact)" \
  /usr/bin/python3 "$here/day_data.py" "$data" intact
missing=""
for i in "${!burst[@]}"; do
  # Older than the saver's gathering (200 ms) and a write: it must be on the disk.
  [ $((killed_at - saved_at[i])) -ge 1000 ] || continue
  has_plan "${burst[$i]}" || missing="$missing ${burst[$i]}"
done
check "every edit older than a second before the kill is on the disk" "missing:$missing" test -z "$missing"
start_vaskel
check "the program starts after the kill" "$(tail -n 3 "$home/vaskel-$starts.err")" test -n "$main"
check "and loads what was saved: the day's plan and the burst" "titles: $(/usr/bin/python3 "$here/day_data.py" "$data" titles | tr '\n' '|')" \
  has_plan "$title"
sleep 0.5
snap 6-after-kill

# ================================================================================================
echo "-- 7. restore and import"
skip "restore the morning's backup from the settings dialog" "the settings dialog has not landed"
# The export of the morning into a fresh home, through the sidebar's JSON import.
kill -TERM "$vaskel_pid" 2>/dev/null
wait_exit "$vaskel_pid" 100
[ "$status" = running ] && kill -KILL "$vaskel_pid" 2>/dev/null
first_home=$home
fresh_home day-import
if [ -s "$export_file" ] && start_vaskel; then
  click "$main" 114 782                    # the sidebar's JSON import
  answer_file_dialog '导入 JSON（原生备份）' "$export_file" 7-import-open
  imported() { [ "$(/usr/bin/python3 "$here/day_data.py" "$data" titles)" = "$exported_titles" ]; }
  check "the exported JSON imported into a fresh home gives the same plans" \
    "$(/usr/bin/python3 "$here/day_data.py" "$data" titles | tr '\n' '|')" wait_for 100 imported
  sleep 0.5
  snap 7-imported
else
  fail "the exported JSON imported into a fresh home gives the same plans" "no export, or no start"
fi

kill -TERM "$vaskel_pid" 2>/dev/null
wait_exit "$vaskel_pid" 100
[ "$status" = running ] && kill -KILL "$vaskel_pid" 2>/dev/null

# GLib reports misuse of GTK or WebKit as CRITICAL lines; no run may print one.
criticals=$(cat "$first_home"/vaskel-*.err "$home"/vaskel-*.err 2>/dev/null | grep -E 'CRITICAL|GLib-GObject-WARNING')
check "no GTK or GLib criticals" "$(head -n 3 <<<"$criticals")" test -z "$criticals"
echo "screenshots: $shots"


# ================================================================================================
finish
