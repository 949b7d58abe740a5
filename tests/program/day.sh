#!/usr/bin/env bash
# A person's day with the real program (the `vaskel` executable) under its own X server
# (Xvfb), window manager (openbox), session bus and a GStreamer fake sink, driven with real
# input (xdotool clicks and keys on its windows, the tray menu through the session bus as a
# tray host sends it) and checked in the data folder, step by step:
#  1. the first start on an empty home: month view with today marked, the tray icon and its
#     menu, launch at login off;
#  2. a plan made through the editor window's form: title, content with a tick list,
#     importance, tags, a reminder an hour ahead with the shortest early reminder, a daily
#     repeat; its card in the month view and the list, the sidebar's counts;
#  3. the early hint, then the reminder falls due (pop-up at the bottom right, ring, red
#     bar and today card); snoozed for a custom minute, it comes again; acknowledged (the
#     red ends); completed from the list, the daily repeat moves it to tomorrow;
#  4. tomorrow in the day drawer: an item of its tick list ticked there, the drawer closed
#     and the main window back;
#  5. the JSON export and both reports saved through the desktop's file dialog; in the
#     settings the dark theme (main, the bar and the editor follow), the default snooze, a
#     backup made now; the Excel export through the file dialog;
#  6. quit from the tray, start again (same data, the exit and start-up backup sets), and a
#     SIGKILL in a burst of edits: no file damaged, every edit older than the saver's delay
#     kept;
#  7. the morning's backup restored from the settings dialog, and the JSON export imported
#     into a fresh home.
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
# The watchdog sleeps a second at a time: killed at the end, it leaves no sleep behind that
# would hold the output open (test.sh reads it through a pipe until every writer is gone).
( for _ in $(seq 1 720); do sleep 1; done; echo "day: gave up after 12 minutes" >&2; kill -TERM $$ ) &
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

# Where today is in the month grid (Monday first, a row a week), as Python that sets rows (the
# grid's rows) and index (today's cell), for the two below.
readonly today_in_grid="
import datetime
today = datetime.date.today()
first = today.replace(day=1)
lead = first.weekday()
days = ((first.replace(year=first.year + first.month // 12, month=first.month % 12 + 1)) - first).days
rows = (lead + days + 6) // 7
index = lead + today.day - 1
"

# today_marked WINDOW: the month grid shows the today mark (the accent disc) in today's cell
# and nowhere else. The grid spans x 321..1258 and y 128..780 of the window, Monday first.
today_marked() {
  import -window "$1" -crop 938x652+321+128 +repage -depth 8 txt:- 2>/dev/null | python3 -c "$today_in_grid"'
import re, sys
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

# today_cell: the crop (WxH+X+Y) of today's cell in the month grid, below its date.
today_cell() {
  python3 -c "$today_in_grid"'
w, h = 938 / 7, 652 / rows
print(f"{int(w) - 8}x{int(h) - 34}+{int(321 + (index % 7) * w) + 4}+{int(128 + (index // 7) * h) + 30}")'
}
# The sidebar's counts (the date card and the plan views) and the list's column.
readonly sidebar_counts="272x420+12+52" list_area="940x600+320+100"

# ================================================================================================
echo "-- 1. first start on an empty home"
fresh_home day
start_day_vaskel || { fail "first start shows the main window" "$(tail -n 3 "$home/vaskel-$starts.err")"; finish; }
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
echo "-- 2. a plan through the editor window's form"
# What the month view, the list and the sidebar show before: the plan must change each.
click "$main" 998 71                       # 列表
settle "$main"
capture "$main" "$work/list-before.png" "$list_area"
click "$main" 1053 70                      # 月视图
settle "$main"
capture "$main" "$work/cell-before.png" "$(today_cell)"
capture "$main" "$work/sidebar-before.png" "$sidebar_counts"
made_at=$(program_now)
click "$main" 1210 70                      # ＋ 新建计划: the editor window (its title field focused)
editor=""
wait_for 100 editor_window && editor=$(editor_window)
check "＋ 新建计划 opens the editor window" "no second window titled Vaskel, or never shown" \
  wait_for 50 editor_shown "${editor:-0}"
sleep 0.8                                  # its fit to the card once the fonts are in
# The card's body, 540 pixels wide, fits the screen's height (933 pixels) and scrolls below.
read -r ew eh _ <<<"$(geometry "${editor:-0}")"
check "the editor is the card's width, as high as the screen allows" "$ew x $eh" test "$ew $eh" = "540 933"
if [ -n "$editor" ]; then
  sleep 0.5
  type_text "$title"
  key Tab                                  # 内容
  for line in "${content_lines[@]}"; do
    [ "$line" = "${content_lines[0]}" ] || key Return
    type_text "$line"
  done
  click "$editor" 162 505                  # 重要
  click "$editor" 54 607                   # 1 小时后
  click "$editor" 102 673                  # 提前提醒: 30 分钟, the shortest the form offers
  click "$editor" 269 740                  # 重复: its list opens
  key Down Return                          # 每天提醒; the row of end conditions appears
  snap 2-form-top
  wheel "$editor" 270 600 6                # to the card's end: the layout from the foot up is fixed
  click "$editor" 127 $((eh - 123))        # 标签: 项目
  click "$editor" 288 $((eh - 123))        #        汇报
  snap 2-form-filled
  click "$editor" 490 $((eh - 29))         # 保存
  check "保存 hides the editor once its toast is read" "still shown" wait_for 50 editor_hidden "$editor"
fi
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
settle "$main"
snap 2-month-with-plan
capture "$main" "$work/cell-after.png" "$(today_cell)"
capture "$main" "$work/sidebar-after.png" "$sidebar_counts"
check "the month view shows the plan in today's cell" "$(differ "$work/cell-before.png" "$work/cell-after.png") pixels changed" \
  test "$(differ "$work/cell-before.png" "$work/cell-after.png")" -gt 400
check "the sidebar's counts change" "$(differ "$work/sidebar-before.png" "$work/sidebar-after.png") pixels changed" \
  test "$(differ "$work/sidebar-before.png" "$work/sidebar-after.png")" -gt 100
click "$main" 998 71                       # 列表
settle "$main"
snap 2-list-with-plan
capture "$main" "$work/list-after.png" "$list_area"
check "today's list shows the plan's card" "$(differ "$work/list-before.png" "$work/list-after.png") pixels changed" \
  test "$(differ "$work/list-before.png" "$work/list-after.png")" -gt 2000
click "$main" 1053 70                      # 月视图
settle "$main"

# ================================================================================================
echo "-- 3. the early hint, the reminder, snooze, acknowledge, complete"
popup=""
clock_to $((due - 1800 - 3))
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
clock_to $((due - 3))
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
clock_to $((again - 3))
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

# The today card in the sidebar is outlined in red while the alert is unanswered; the answer
# ends it, though the daily plan stays pending for tomorrow.
card_plain() { [ "$(red_pixels "$main" 10 60 8 120)" -eq 0 ]; }
check "the today card's red outline ends with the answer" "$(red_pixels "$main" 10 60 8 120) red pixels on its left edge" \
  wait_for 50 card_plain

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
# 隐藏主窗口 in the month view's foot: main goes, the drawer comes at the right edge with
# today's cards; its › shows tomorrow, where the daily plan now stands.
click "$main" 1053 70                      # 月视图
settle "$main"
click "$main" 1101 797                     # 隐藏主窗口
drawer=""
wait_for 100 visible_window "Vaskel · 当日" && drawer=$(visible_window "Vaskel · 当日")
check "隐藏主窗口 opens the day drawer and hides main" "drawer '${drawer}', main $(xwininfo -id "$main" | awk '/Map State:/ {print $3}')" \
  sh -c "[ -n '$drawer' ] && xwininfo -id '$main' | grep -q IsUnMapped"
if [ -n "$drawer" ]; then
  sleep 1                                  # the content slides in
  click "$drawer" 80 902                   # ›: tomorrow
  sleep 1
  snap 4-drawer-tomorrow
  click "$drawer" 33 273                   # the first item of the card's tick list
  ticked() { field_is "$title" content '"准备周会材料\n- [x] 打印议程\n- [ ] 预订会议室"'; }
  check "an item ticked in the drawer is ticked in plans.json" "content $(field "$title" content)" wait_for 50 ticked
  sleep 0.5
  snap 4-drawer-ticked
  click "$drawer" 223 152                  # × of the drawer's head
  check "the drawer's × brings the main window back" "main $(xwininfo -id "$main" | awk '/Map State:/ {print $3}')" \
    wait_for 50 sh -c "xwininfo -id '$main' | grep -q IsViewable"
  check "and the drawer goes" "still shown" wait_for 50 window_gone "Vaskel · 当日"
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  settle "$main"
  snap 4-main-back
fi

# ================================================================================================
echo "-- 5. settings, backups and reports"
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

# The settings dialog (设置 in the sidebar's foot), after the reports: their save button is
# found by the light theme's accent.
click "$main" 252 727                      # 设置
settle "$main"
# The bar was shown from the tray in the morning: its switch is on (the track in the accent).
bar_switch_on() { local r g b; read -r r g b <<<"$(pixel "$main" 895 361)"; [ $((r - b)) -ge 80 ] && [ $((r - g)) -ge 30 ]; }
check "显示提醒小条 is on, as the tray left it" "track pixel $(pixel "$main" 895 361)" bar_switch_on
light_main=$(brightness "$main")
light_bar=$(brightness "${bar:-0}")
click "$main" 899 183                      # 界面风格: 深色
dark_stored() { [ "$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["theme"])' "$data/settings.json")" = dark ]; }
check "深色 is stored in settings.json" "$(grep -o '"theme":"[a-z]*"' "$data/settings.json")" wait_for 30 dark_stored
sleep 0.8
snap 5-settings-dark
check "the main window turns dark" "brightness $light_main, then $(brightness "$main")" \
  test "$(brightness "$main")" -lt $((light_main / 2))
if [ -n "$bar" ]; then
  check "the reminder bar turns dark" "brightness $light_bar, then $(brightness "$bar")" \
    test "$(brightness "$bar")" -lt $((light_bar / 2))
fi
wheel "$main" 640 500 5                    # to the reminder and backup rows
click "$main" 858 341                      # 默认稍后提醒: its list opens on 30 分钟
key Down Return                            # 1 小时
snooze_stored() { grep -q '"snoozeMinutes":60' "$data/settings.json"; }
check "默认稍后提醒 1 小时 is stored in settings.json" "$(grep -o '"snoozeMinutes":[0-9-]*' "$data/settings.json")" \
  wait_for 30 snooze_stored
manual_sets() { find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | wc -l; }
click "$main" 793 698                      # 立即备份
check "立即备份 makes a new backup set" "$(ls "$data/backups" | tr '\n' ' ')" wait_for 50 test "$(manual_sets)" = 1
morning_set=$(find "$data/backups" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*' | head -n1)
sleep 0.5
snap 5-backup-made
click "$main" 923 83                       # × of the settings dialog
settle "$main"
# The editor window, loaded but hidden, follows too: it shows itself dark.
click "$main" 1210 70                      # ＋ 新建计划
if wait_for 50 editor_shown "${editor:-0}"; then
  sleep 0.8
  capture "$editor" "$shots/5-editor-dark.png"
  check "the editor window follows the dark theme" "brightness $(brightness "$editor")" test "$(brightness "$editor")" -lt 30
  click "$editor" 426 $((eh - 29))         # 取消 of an untouched form: it hides at once
  wait_for 30 editor_hidden "$editor"
else
  fail "the editor window follows the dark theme" "it did not show"
fi
xdotool windowactivate --sync "$main" >/dev/null 2>&1
# Excel: the list as the list view computes it, through the desktop's save dialog.
excel_file=$HOME/day-plans.xlsx
click "$main" 184 780                      # Excel
answer_file_dialog '导出 Excel' "$excel_file" 5-excel-save
workbook() {
  /usr/bin/python3 - "$excel_file" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as book:
    names = book.namelist()
    text = "".join(book.read(name).decode("utf-8") for name in names if name.startswith("xl/") and name.endswith(".xml"))
sys.exit(0 if "xl/worksheets/sheet1.xml" in names and "项目周报" in text else 1)
PY
}
check "the Excel export is a workbook with the day's plan in its sheet" "$(ls -l "$excel_file" 2>&1)" wait_for 100 workbook
check "and readable as the umask allows, like the other exports" "$(stat -c %a "$excel_file" 2>&1)" \
  test "$(stat -c %a "$excel_file" 2>/dev/null)" = "$(printf '%o' $((0666 & ~$(umask))))"
settle "$main"
snap 5-after-excel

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
start_day_vaskel
check "the program starts again" "$(tail -n 3 "$home/vaskel-$starts.err")" test -n "$main"
sleep 0.5
snap 6-restarted
check "after the restart every plan is as it was" "plans.json changed" test "$(cat "$data/plans.json")" = "$record_before"
check "the second start made its own start-up set" "$(ls "$data/backups" | tr '\n' ' ')" test "$(count_sets 'startup-*')" = 2

# A burst of edits: new plans made one after the other through the editor window, the program
# killed a moment after the last save. ASCII titles: the check wants each one whole.
burst=("Burst one call back" "Burst two contract" "Burst three expenses" "Burst four report")
saved_at=()
for name in "${burst[@]}"; do
  click "$main" 1210 70                    # ＋ 新建计划
  editor=""
  wait_for 100 editor_window && editor=$(editor_window)
  wait_for 50 editor_shown "${editor:-0}"
  sleep 0.5
  type_text "$name"
  click "$editor" 490 $((eh - 29))         # 保存
  saved_at+=("$(date +%s%3N)")
  wait_for 50 editor_hidden "$editor"      # the saved card goes before the next one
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
start_day_vaskel
check "the program starts after the kill" "$(tail -n 3 "$home/vaskel-$starts.err")" test -n "$main"
check "and loads what was saved: the day's plan and the burst" "titles: $(/usr/bin/python3 "$here/day_data.py" "$data" titles | tr '\n' '|')" \
  has_plan "$title"
sleep 0.5
snap 6-after-kill

# ================================================================================================
echo "-- 7. restore and import"
# The set 立即备份 made in the morning, restored from the settings dialog's list: the burst
# made since goes, the plans stand as they stood then. The list is scrolled to its end, where
# the oldest manual set is the last row (the start-up and exit sets come first).
morning_titles=$(/usr/bin/python3 "$here/day_data.py" "${morning_set:-/nonexistent}" titles)
xdotool windowactivate --sync "$main" >/dev/null 2>&1
click "$main" 252 727                      # 设置
settle "$main"
wheel "$main" 640 500 15
snap 7-restore-list
click "$main" 895 725                      # 恢复 of the last row
settle "$main"
snap 7-restore-question
click "$main" 790 472                      # 恢复 in the question
restored() { [ -n "$morning_titles" ] && [ "$(/usr/bin/python3 "$here/day_data.py" "$data" titles)" = "$morning_titles" ]; }
check "restoring the morning's backup brings its plans back, without the burst" \
  "now: $(/usr/bin/python3 "$here/day_data.py" "$data" titles | tr '\n' '|'); the set: $(tr '\n' '|' <<<"$morning_titles")" \
  wait_for 100 restored
check "the restored plan is as it was backed up" "$(field "$title" content)" \
  test "$(field "$title" content)" = "$(/usr/bin/python3 "$here/day_data.py" "${morning_set:-/nonexistent}" plan "$title" content)"
sleep 0.5
snap 7-restored
key Escape
# The export of the morning into a fresh home, through the sidebar's JSON import.
kill -TERM "$vaskel_pid" 2>/dev/null
wait_exit "$vaskel_pid" 100
[ "$status" = running ] && kill -KILL "$vaskel_pid" 2>/dev/null
first_home=$home
fresh_home day-import
if [ -s "$export_file" ] && start_day_vaskel; then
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
