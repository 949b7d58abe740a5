#!/usr/bin/env bash
# The pages in the real desktop program's engine, under their own X server (Xvfb), window
# manager (openbox) and session bus; works as root and without a display.
#  1. Every in-page smoke suite listed in tests/pages/gtk/suites runs in WebKitGTK through
#     pages_gtk, each on a fresh data folder laid by its seed script (seeds/SUITE.mjs, when
#     there is one), once per run the line asks for; the runs of a suite share one home, so a
#     later run sees what an earlier one stored.
#  2. The real program (vaskel) is started on the main page's seed and photographed, light
#     and dark, into BUILD_DIR/pages-gtk/ (main-light-notice.png, main-light.png,
#     main-dark.png, and the list view and the plan form: list-THEME.png (today),
#     list-tomorrow-THEME.png and form-THEME.png); a double click on its title bar maximises
#     and restores it. Then on the calendar's seed: calendar-month-light.png,
#     calendar-week-light.png and their dark twins.
#     Then on the reports' seed: the monthly and the biweekly dialog, light and dark
#     (report-monthly-light.png, report-biweekly-light.png, ...); in the light run both are saved
#     through the desktop's own file dialog, answered with Return, the program hands the saved
#     file to the desktop's default handler (here a recorder of its arguments), and the saved
#     monthly report is opened from its file in WebKitGTK with no network (open_report.py,
#     report-webkit.png).
#     Then the plan editor window and the day drawer (windows.sh): the editor's hints, fitted
#     size and timing, editor-form-THEME.png and editor-confirm-THEME.png; the drawer's place
#     and strip, drawer-THEME.png, and a move by hand that the program takes over. The
#     desktop pet's frames on the light and the dark ground: pet-frames-light.png and
#     pet-frames-dark.png.
#     Then on the settings' seed: the settings dialog and the about box, light and dark
#     (settings-light.png, about-light.png, ...).
#     Then on the JSON export's seed: its dialog, light and dark (export-json-light.png,
#     export-json-dark.png); in the light run "全部计划" is saved through the desktop's own file
#     dialog under its proposed name.
# Usage: tests/pages/gtk/run.sh BUILD_DIR   (the desktop build holding pages_gtk and vaskel)
# Prints "  ok NAME", "  FAIL NAME: DETAIL" or "  todo NAME: DETAIL" (a check that needs a
# command still on tests/support/unregistered_commands.json) a check and one last line
# "pages-gtk: N passed, M failed, K skipped"; exits non-zero when anything failed.
# VASKEL_PAGES_GTK_KEEP=1 keeps the work folder of a failed run, =all of any run.
# VASKEL_PAGES_GTK_ONLY=windows runs only the editor and drawer part (while working on it).
set -u

repo=$(cd "$(dirname "$0")/../../.." && pwd)
here=$repo/tests/pages/gtk
build=${1:?usage: run.sh BUILD_DIR}
case $build in /*) ;; *) build=$repo/$build ;; esac
runner=$build/pages_gtk

SUITE=pages-gtk
source "$repo/tests/support/x_session.sh"
x_session_enter "$0" "$build"

# xprop and xdotool print window titles in the locale's encoding.
export LC_ALL=C.UTF-8
require_tools Xvfb openbox xdotool xwininfo xprop import convert compare montage node timeout od
[ -x "$runner" ] || fail "runner built" "$runner not found"
[ "$failed" -eq 0 ] || finish

x_session_workdir
start_x_session
# The test's choices, not the product's: no GPU under Xvfb, no inspector.
export WEBKIT_DISABLE_COMPOSITING_MODE=1
unset TARN_CDP_PORT TARN_REREMIND_MS

# fresh_home NAME: a home of its own with XDG folders and a random single-instance port.
# Sets $data, the program's data folder in it.
fresh_home() {
  export HOME="$work/$1"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$HOME/runtime"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export TARN_PORT=$((20000 + RANDOM % 20000))
  data="$XDG_DATA_HOME/Vaskel/data"
}

# seed SUITE RUN: lays the suite's data folder for that run, when it has a seed script.
seed() {
  local script="$here/seeds/$1.mjs"
  [ -f "$script" ] || return 0
  node "$script" "$data" "$2" || fail "$1: seed for run $2" "node $script failed"
}

# run_suite NAME LABEL PAGE HOW RUNS
run_suite() {
  local name=$1 label=$2 page=$3 how=$4 runs=$5 run out err status line check verdict detail suffix
  fresh_home "suite-$name"
  for run in $(seq 1 "$runs"); do
    suffix=""
    [ "$runs" -gt 1 ] && suffix=" (run $run)"
    seed "$name" "$run"
    out="$HOME/run$run.out"
    err="$HOME/run$run.err"
    timeout 120 "$runner" "$name" "$label" "$page" "$how" "$run" >"$out" 2>"$err"
    status=$?
    while IFS= read -r line; do
      set -- $line
      check=$2 verdict=$3
      detail=${line#check "$check" "$verdict"}
      detail=${detail# }
      case $verdict in
        ok) pass "$check$suffix" ;;
        pending) skip "$check$suffix" "$detail" ;;
        *) fail "$check$suffix" "$detail" ;;
      esac
    done < <(grep '^check ' "$out")
    if ! grep -q '^smoke done' "$out"; then
      fail "gtk:$name: run $run completes" "status $status; $(tail -n 3 "$err" | tr '\n' ' ')"
    elif [ "$status" -ne 0 ]; then
      fail "gtk:$name: run $run quits with 0" "status $status"
    fi
  done
}

while read -r name label page how runs; do
  case $name in ''|'#'*) continue ;; esac
  [ -n "${VASKEL_PAGES_GTK_ONLY:-}" ] && continue
  run_suite "$name" "$label" "$page" "$how" "${runs:-1}"
done < "$here/suites"

# The settings suite chose the dark theme in the dialog; the program wrote it to settings.json.
settings_file="$work/suite-settings/.local/share/Vaskel/data/settings.json"
check "settings: the theme chosen in the dialog is in settings.json" "$(head -c 300 "$settings_file" 2>&1)" \
  grep -q '"theme":"dark"' "$settings_file"

# --- the real program, photographed ----------------------------------------------------------
shots=$build/pages-gtk
vaskel=$build/vaskel

# shoot WINDOW FILE: waits until two captures of the window a moment apart are the same and
# show more than a blank surface, and keeps the last one as FILE.
shoot() {
  local id=$1 file=$2 previous="" current tries
  for tries in $(seq 1 40); do
    sleep 0.4
    import -window "$id" "$work/capture.png" 2>/dev/null || continue
    current=$(md5sum <"$work/capture.png")
    if [ "$current" = "$previous" ] &&
       [ "$(convert "$work/capture.png" -format %k info: 2>/dev/null || echo 0)" -gt 50 ]; then
      cp "$work/capture.png" "$file"
      return 0
    fi
    previous=$current
  done
  return 1
}

maximized() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }

# double_click X Y: as a hand does it, each press held a moment (the first press of a title
# bar starts a window move, which the window manager takes up only while the button is down).
double_click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
  sleep 0.1
  xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
}

# click_in WINDOW X Y: a press held a moment at X, Y of the window, after the pointer has
# rested there (the page sees the pointer arrive before the press).
click_in() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
  sleep 0.2
}

# photograph_plans WINDOW THEME: the list view and the plan form, reached as a hand reaches
# them through the control strip (fixed at the window's top right): "列表" for today's list,
# "›" for tomorrow's, then "＋ 新建计划", a title typed, an importance and a quick time
# chosen. Escape closes the form again.
photograph_plans() {
  local id=$1 theme=$2 right
  right=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
  click_in "$id" $((right - 282)) 71
  shoot "$id" "$shots/list-$theme.png" && pass "screenshot of today's plan list ($theme)" ||
    fail "screenshot of today's plan list ($theme)" "the window never settled"
  click_in "$id" $((right - 387)) 71
  shoot "$id" "$shots/list-tomorrow-$theme.png" && pass "screenshot of tomorrow's plan list ($theme)" ||
    fail "screenshot of tomorrow's plan list ($theme)" "the window never settled"
  # The form opens in the plan editor window (windows.sh checks that window itself).
  local pid editor="" w h
  pid=$(xdotool getwindowpid "$id")
  click_in "$id" $((right - 70)) 71
  for _ in $(seq 1 100); do
    editor=$(editor_of "$pid" "$id") && unveiled "$editor" && break
    editor=""
    sleep 0.1
  done
  if [ -z "$editor" ]; then
    fail "screenshot of the plan form ($theme)" "no editor window after 新建计划"
    return
  fi
  sleep 0.3
  xdotool type --delay 60 "周会准备 Weekly"
  shoot "$editor" "$shots/form-$theme.png" && pass "screenshot of the plan form ($theme)" ||
    fail "screenshot of the plan form ($theme)" "the window never settled"
  # 取消, then 放弃并关闭: the editor hidden again, main in front for what follows.
  read -r _ _ w h < <(geometry "$editor")
  click_in "$editor" $((w - 114)) $((h - 29))
  sleep 0.5
  click_in "$editor" $((w / 2 + 130)) $((h / 2 + 62))
  wait_for 30 sh -c "! xwininfo -shape -id $editor | grep -q 'No window shape defined'"
  xdotool windowactivate --sync "$id" >/dev/null 2>&1
  sleep 0.3
}

# photograph THEME: starts vaskel on the seeded folder in that theme, photographs it, quits.
photograph() {
  local theme=$1 pid id
  node "$here/seeds/main.mjs" "$data" "shot-$theme" || { fail "seed of the $theme screenshot"; return; }
  if ! start_vaskel "$HOME/vaskel-$theme"; then
    fail "vaskel shows the main page ($theme)" "$(tail -n 3 "$HOME/vaskel-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid id=$main
  if [ "$theme" = light ]; then
    shoot "$id" "$shots/main-light-notice.png" && pass "screenshot with the overdue notice (light)" ||
      fail "screenshot with the overdue notice (light)" "the window never settled"
  fi
  # The overdue notice is dismissed as a user would, with Escape.
  xdotool key Escape
  shoot "$id" "$shots/main-$theme.png" && pass "screenshot of the main page ($theme)" ||
    fail "screenshot of the main page ($theme)" "the window never settled"
  photograph_plans "$id" "$theme"
  if [ "$theme" = light ]; then
    local x y
    read -r x y < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
    # An empty spot of the title bar, right of the version pill.
    double_click $((x + 400)) $((y + 20))
    if wait_for 30 maximized "$id"; then
      # Past the double-click time, so the next two presses are a double click of their own.
      sleep 0.8
      double_click 400 20
      wait_for 30 sh -c "! xprop -id $id _NET_WM_STATE | grep -q MAXIMIZED_VERT" &&
        pass "a double click on the title bar maximises and restores" ||
        fail "a double click on the title bar maximises and restores" "stayed maximised"
    else
      fail "a double click on the title bar maximises and restores" "not maximised: $(xprop -id "$id" _NET_WM_STATE)"
    fi
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# photograph_views THEME: the month view of a month of 50 plans with history shown, then the
# week of its 14th, opened with a click on that day as a user would.
photograph_views() {
  local theme=$1 pid id cell x y wx wy
  cell=$(node "$here/seeds/calendar.mjs" "$data" "shot-$theme") || { fail "seed of the $theme calendar screenshots"; return; }
  read -r x y <<<"$cell"
  if ! start_vaskel "$HOME/vaskel-views-$theme"; then
    fail "vaskel shows the calendar ($theme)" "$(tail -n 3 "$HOME/vaskel-views-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid id=$main
  # Settled with the month's overdue notice up, which Escape then dismisses.
  shoot "$id" "$work/views-notice.png"
  xdotool key Escape
  shoot "$id" "$shots/calendar-month-$theme.png" && pass "screenshot of the month view ($theme)" ||
    fail "screenshot of the month view ($theme)" "the window never settled"
  read -r wx wy < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
  xdotool mousemove $((wx + x)) $((wy + y)) click 1
  shoot "$id" "$shots/calendar-week-$theme.png" && pass "screenshot of the week view ($theme)" ||
    fail "screenshot of the week view ($theme)" "the window never settled"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

source "$repo/tests/support/open_recorder.sh"

# save_through_dialog NAME X Y TITLE: clicks 生成并保存 at X Y, answers the file dialog titled
# TITLE with Return (its proposed name in its start folder) and waits for the default
# handler. Sets $opened to the one path it was handed.
save_through_dialog() {
  local name=$1 title=$4 chooser record
  opened=""
  rm -f "$HOME"/opened.*
  xdotool mousemove "$2" "$3" click 1
  if ! wait_for 100 sh -c "xdotool search --onlyvisible --name '^$title\$' | grep -q ."; then
    fail "$name: 生成并保存 opens the file dialog" "no window titled $title"
    return 1
  fi
  chooser=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
  xdotool windowactivate --sync "$chooser" >/dev/null 2>&1
  sleep 0.5
  xdotool key Return
  if ! wait_for 100 sh -c "ls '$HOME'/opened.* >/dev/null 2>&1"; then
    fail "$name: the saved file goes to the default handler" "the handler never ran"
    return 1
  fi
  sleep 0.2
  record=$(cat "$HOME"/opened.*)
  if [ "$(head -n1 <<<"$record")" != 1 ]; then
    fail "$name: the saved file goes to the default handler as one argument" "$(tr '\n' ' ' <<<"$record")"
    return 1
  fi
  opened=$(sed -n 2p <<<"$record")
  pass "$name: saved through the file dialog and handed to the default handler as one argument"
}

# shows_dialog SHOT: the capture differs from the main page without a dialog over at least
# 100,000 pixels (a dialog of 460 by 450 and its veil).
shows_dialog() {
  local differing
  differing=$(compare -metric AE "$work/reports-main.png" "$1" null: 2>&1)
  [ "${differing%%.*}" -gt 100000 ] 2>/dev/null
}

# photograph_reports THEME: the two report dialogs in the real program; in the light theme
# each is saved too, and the monthly report opened in WebKitGTK.
photograph_reports() {
  local theme=$1 pid id x y expected line
  node "$here/seeds/reports.mjs" "$data" "shot-$theme" || { fail "seed of the $theme report screenshots"; return; }
  if ! start_vaskel "$HOME/vaskel-reports-$theme"; then
    fail "vaskel shows the main page for the reports ($theme)" "$(tail -n 3 "$HOME/vaskel-reports-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid id=$main
  shoot "$id" "$work/reports-notice.png"
  xdotool key Escape
  shoot "$id" "$work/reports-main.png"
  read -r x y < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
  # The sidebar's 月报 and 双周报, and each dialog's 生成并保存, in the 1280 by 820 window.
  xdotool mousemove $((x + 115)) $((y + 728)) click 1
  shoot "$id" "$shots/report-monthly-$theme.png" && shows_dialog "$shots/report-monthly-$theme.png" &&
    pass "screenshot of the monthly report dialog ($theme)" ||
    fail "screenshot of the monthly report dialog ($theme)" "the window never settled, or shows no dialog"
  if [ "$theme" = light ] && save_through_dialog "monthly report" $((x + 801)) $((y + 604)) '导出月报（网页）'; then
    expected="$HOME/Vaskel月报_$(date +%Y-%m).html"
    check "monthly report: saved under its proposed name in the home folder" "$opened" [ "$opened" = "$expected" ]
    check "monthly report: the saved file is the document" "$(head -c 40 "$opened" 2>&1)" \
      sh -c "head -c 15 '$opened' | grep -qx '<!doctype html>'"
    while IFS= read -r line; do
      case $line in
        ok\ *) pass "saved report in WebKitGTK: ${line#ok }" ;;
        *) fail "saved report in WebKitGTK: ${line#FAIL }" ;;
      esac
    done < <(timeout 120 /usr/bin/python3 "$here/open_report.py" "$opened" "$shots/report-webkit.png" 2>"$HOME/open-report.err" ||
             echo "FAIL runs: $(tail -n 2 "$HOME/open-report.err" | tr '\n' ' ')")
  fi
  # Escape closes the dialog, whose veil takes clicks until its fade-out is over.
  xdotool key Escape
  sleep 0.5
  xdotool mousemove $((x + 184)) $((y + 728)) click 1
  shoot "$id" "$shots/report-biweekly-$theme.png" && shows_dialog "$shots/report-biweekly-$theme.png" &&
    pass "screenshot of the biweekly report dialog ($theme)" ||
    fail "screenshot of the biweekly report dialog ($theme)" "the window never settled, or shows no dialog"
  if [ "$theme" = light ] && save_through_dialog "biweekly report" $((x + 801)) $((y + 682)) '导出双周报（Word）'; then
    check "biweekly report: saved under its proposed name in the home folder" "$opened" \
      sh -c "case '$opened' in '$HOME'/双周例会汇报材料_*-*.docx) exit 0 ;; *) exit 1 ;; esac"
    check "biweekly report: the saved file is a ZIP package" "$(head -c 4 "$opened" | od -c | head -n1)" \
      sh -c "head -c 4 '$opened' | od -An -tx1 | grep -q '50 4b 03 04'"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# photograph_settings THEME: the settings dialog and the about box in the real program,
# opened with the sidebar's 设置 and the title bar's "?" (settings-THEME.png, about-THEME.png).
photograph_settings() {
  local theme=$1 pid id x y
  node "$here/seeds/settings.mjs" "$data" "shot-$theme" || { fail "seed of the $theme settings screenshots"; return; }
  if ! start_vaskel "$HOME/vaskel-settings-$theme"; then
    fail "vaskel shows the main page for the settings ($theme)" "$(tail -n 3 "$HOME/vaskel-settings-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid id=$main
  shoot "$id" "$work/reports-main.png"
  read -r x y < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
  xdotool mousemove $((x + 253)) $((y + 728)) click 1
  shoot "$id" "$shots/settings-$theme.png" && shows_dialog "$shots/settings-$theme.png" &&
    pass "screenshot of the settings dialog ($theme)" ||
    fail "screenshot of the settings dialog ($theme)" "the window never settled, or shows no dialog"
  xdotool key Escape
  sleep 0.5
  xdotool mousemove $((x + 1149)) $((y + 19)) click 1
  shoot "$id" "$shots/about-$theme.png" && shows_dialog "$shots/about-$theme.png" &&
    pass "screenshot of the about box ($theme)" ||
    fail "screenshot of the about box ($theme)" "the window never settled, or shows no dialog"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# photograph_data THEME: the JSON export dialog in the real program; in the light theme its
# "全部计划" is saved through the desktop's own file dialog, answered with Return (the proposed
# name in the home folder).
photograph_data() {
  local theme=$1 pid id x y differing target chooser
  node "$here/seeds/data.mjs" "$data" "shot-$theme" || { fail "seed of the $theme export screenshot"; return; }
  if ! start_vaskel "$HOME/vaskel-data-$theme"; then
    fail "vaskel shows the main page for the export ($theme)" "$(tail -n 3 "$HOME/vaskel-data-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid id=$main
  shoot "$id" "$work/data-main.png"
  read -r x y < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
  # The sidebar's export "JSON" in the 1280 by 820 window.
  xdotool mousemove $((x + 45)) $((y + 784)) click 1
  if shoot "$id" "$shots/export-json-$theme.png"; then
    differing=$(compare -metric AE "$work/data-main.png" "$shots/export-json-$theme.png" null: 2>&1)
    check "screenshot of the JSON export dialog ($theme)" "differs over $differing pixels only" \
      [ "${differing%%.*}" -gt 100000 ]
  else
    fail "screenshot of the JSON export dialog ($theme)" "the window never settled"
  fi
  if [ "$theme" = light ]; then
    target="$HOME/Vaskel数据-$(date +%Y%m%d).json"
    # "全部计划", the first choice of the dialog.
    xdotool mousemove $((x + 640)) $((y + 324)) click 1
    if wait_for 100 sh -c "xdotool search --onlyvisible --name '^导出 JSON（原生备份）\$' | grep -q ."; then
      chooser=$(xdotool search --onlyvisible --name '^导出 JSON（原生备份）$' | head -n1)
      xdotool windowactivate --sync "$chooser" >/dev/null 2>&1
      sleep 0.5
      xdotool key Return
      check "JSON export: saved through the file dialog under its proposed name in the home folder" \
        "$(ls "$HOME" | tr '\n' ' ')" wait_for 100 test -s "$target"
      check "JSON export: the saved file is the document of both plans" "$(head -c 200 "$target" 2>&1)" \
        node -e 'const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                 process.exit(d.count === 2 && d.algo === "sha256" && /^[0-9a-f]{64}$/.test(d.checksum) ? 0 : 1)' "$target"
    else
      fail "JSON export: 全部计划 opens the file dialog" "no window titled 导出 JSON（原生备份）"
    fi
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

source "$here/windows.sh"

# Each frame of the desktop pet on the pages' light and dark ground, to look at.
mkdir -p "$shots"
for ground in '#F7F6F2:light' '#131110:dark'; do
  montage -background "${ground%%:*}" -geometry '+16+16' \
    "$repo"/pages/assets/pet_{sleep,awake,stand,side,walk_a,walk_b,turn,eyes}.png "$shots/pet-frames-${ground##*:}.png"
  check "the pet's frames on a ${ground##*:} ground" "montage failed" test -s "$shots/pet-frames-${ground##*:}.png"
done

if [ -x "$vaskel" ] && [ "${VASKEL_PAGES_GTK_ONLY:-}" = windows ]; then
  mkdir -p "$shots"
  fresh_home windows
  photograph_windows light
  photograph_windows dark
elif [ -x "$vaskel" ]; then
  mkdir -p "$shots"
  fresh_home shots
  photograph light
  photograph dark
  fresh_home views
  photograph_views light
  photograph_views dark
  fresh_home reports
  install_open_recorder
  photograph_reports light
  photograph_reports dark
  fresh_home windows
  photograph_windows light
  photograph_windows dark
  fresh_home settings
  photograph_settings light
  photograph_settings dark
  fresh_home data
  photograph_data light
  photograph_data dark
else
  fail "vaskel built" "$vaskel not found"
fi

# GLib reports misuse of GTK or WebKit as CRITICAL lines; there must be none. A web process
# that loses its session bus while the program quits says so; that is not ours.
criticals=$(cat "$work"/*/*.err 2>/dev/null | grep -E 'CRITICAL|GLib-GObject-WARNING' | grep -v 'AddMatch() message')
[ -z "$criticals" ] && pass "no GTK or GLib criticals" || fail "no GTK or GLib criticals" "$(head -n 3 <<<"$criticals")"

finish
