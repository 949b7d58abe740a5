# The plan editor window and the day drawer window in the real program, sourced by run.sh
# (which gives shoot, click_in, wait_for, pass, fail, check, $vaskel, $here, $data, $shots).
# From the main page's month view, where the main seed starts: "＋ 新建计划" opens the
# editor's card (its hints, its fitted size, visible within 1.5 s, photographed, a discarded
# change confirmed), "隐藏主窗口" the drawer at the right edge of main's screen with the pet
# strip (photographed), then a real move of the drawer stays when its page asks for its strip
# again.

# editor_of PID MAIN: the program's other window titled Vaskel, the plan editor.
editor_of() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" --name '^Vaskel$' 2>/dev/null); do
    [ "$w" != "$2" ] && { echo "$w"; return 0; }
  done
  return 1
}

# unveiled ID: the editor can be seen. A hidden editor window stays mapped, so that its page
# keeps running, with an empty shape.
unveiled() { xwininfo -shape -id "$1" 2>/dev/null | grep -q 'No window shape defined'; }

# click_until_editor PID MAIN X Y: clicks X Y of main and prints the milliseconds from the
# release of the button until the editor can be seen (nothing when it never can).
click_until_editor() {
  local t0 e
  xdotool mousemove --window "$2" "$3" "$4"
  sleep 0.2
  xdotool mousedown 1
  t0=$(date +%s%N)
  xdotool mouseup 1
  for _ in $(seq 1 150); do
    e=$(editor_of "$1" "$2") && unveiled "$e" && { echo $((($(date +%s%N) - t0) / 1000000)); return 0; }
    sleep 0.03
  done
  return 1
}

# geometry ID: "X Y WIDTH HEIGHT" of the window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# shoot_live ID FILE: like shoot, for a window that never stands still (the pet walks and
# blinks, the countdowns tick): two captures in a row that differ in under 2 % of the pixels.
shoot_live() {
  local id=$1 file=$2 tries differing
  import -window "$id" "$work/live-a.png" 2>/dev/null
  for tries in $(seq 1 40); do
    sleep 0.4
    import -window "$id" "$work/live-b.png" 2>/dev/null || continue
    differing=$(compare -metric AE "$work/live-a.png" "$work/live-b.png" null: 2>&1 | cut -d. -f1)
    if [ "${differing:-999999}" -lt "$(identify -format '%[fx:int(w*h/50)]' "$work/live-b.png")" ] &&
       [ "$(convert "$work/live-b.png" -format %k info: 2>/dev/null || echo 0)" -gt 50 ]; then
      cp "$work/live-b.png" "$file"
      return 0
    fi
    mv "$work/live-b.png" "$work/live-a.png"
  done
  return 1
}

photograph_windows() {
  local theme=$1 pid main editor drawer right t0 ms x y w h hints state
  node "$here/seeds/main.mjs" "$data" "shot-$theme" || { fail "seed of the $theme window screenshots"; return; }
  if ! start_vaskel "$HOME/vaskel-windows-$theme"; then
    fail "vaskel shows the main page for the windows ($theme)" "$(tail -n 3 "$HOME/vaskel-windows-$theme.err" | tr '\n' ' ')"
    kill "$vaskel_pid" 2>/dev/null
    return
  fi
  pid=$vaskel_pid
  shoot "$main" "$work/windows-notice.png"
  xdotool key Escape
  shoot "$main" "$work/windows-main.png"
  right=$(xwininfo -id "$main" | awk '/Width:/ {print $2}')

  # ---- the plan editor
  # The first 新建计划 makes the window and loads its page; under a loaded machine that is
  # allowed 3 s. From then on the loaded page takes each request: within 1.5 s.
  ms=$(click_until_editor "$pid" "$main" $((right - 70)) 71)
  editor=$(editor_of "$pid" "$main")
  if [ -z "$ms" ] || [ -z "$editor" ]; then
    fail "editor: shown after 新建计划 ($theme)" "no editor window with a visible area"
    kill "$pid" 2>/dev/null
    return
  fi
  check "editor: a new window visible within 3 s of the click ($theme)" "${ms} ms" [ "$ms" -le 3000 ]
  sleep 0.5  # the fits after the fonts
  hints=$(xprop -id "$editor" _NET_WM_STATE _MOTIF_WM_HINTS WM_NORMAL_HINTS)
  read -r x y w h < <(geometry "$editor")
  hinted() { local each; for each in "$@"; do grep -qF -- "$each" <<<"$hints" || return 1; done; }
  check "editor: frameless ($theme)" "$hints" hinted '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0'
  check "editor: kept above, not in the taskbar ($theme)" "$hints" hinted _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR
  check "editor: fixed at its fitted size ($theme)" "$w x $h; $hints" \
    hinted "minimum size: $w by $h" "maximum size: $w by $h"
  # The card's width; its height fitted to the card and centred on main's screen less 56 px.
  check "editor: fitted to the card and centred ($theme)" "$x $y $w $h" \
    sh -c "[ $w = 540 ] && [ $h != 700 ] && [ $h -ge 240 ] && [ $x = 690 ] && [ \$(( (1024 - $h) / 2 - $y )) -le 1 ] && [ \$(( $y - (1024 - $h) / 2 )) -le 1 ]"
  check "editor: transparent (an RGBA visual) ($theme)" "$(xwininfo -id "$editor" | grep Depth)" \
    sh -c "xwininfo -id $editor | grep -q 'Depth: 32'"
  xdotool type --delay 60 "周会准备 Weekly"
  shoot "$editor" "$shots/editor-form-$theme.png" && pass "screenshot of the plan editor ($theme)" ||
    fail "screenshot of the plan editor ($theme)" "the window never settled"
  # 取消 at the card's foot asks first; 放弃并关闭 hides the window, which stays for the next.
  click_in "$editor" $((w - 114)) $((h - 29))
  shoot "$editor" "$shots/editor-confirm-$theme.png" &&
    [ "$(compare -metric AE "$shots/editor-form-$theme.png" "$shots/editor-confirm-$theme.png" null: 2>&1 | cut -d. -f1)" -gt 20000 ] &&
    pass "editor: 取消 after typing asks first ($theme)" ||
    fail "editor: 取消 after typing asks first ($theme)" "no question shown"
  click_in "$editor" $((w / 2 + 130)) $((h / 2 + 62))
  wait_for 30 sh -c "! xwininfo -shape -id $editor | grep -q 'No window shape defined'" &&
    pass "editor: 放弃并关闭 hides the card and keeps the window ($theme)" ||
    fail "editor: 放弃并关闭 hides the card and keeps the window ($theme)" "$(xwininfo -shape -id "$editor" | grep -i shape)"
  ms=$(click_until_editor "$pid" "$main" $((right - 70)) 71)
  check "editor: the loaded window visible again within 1.5 s of the click ($theme)" "${ms:-never} ms" \
    [ "${ms:-9999}" -le 1500 ]
  check "editor: the same window again ($theme)" "$(editor_of "$pid" "$main") after $editor" \
    [ "$(editor_of "$pid" "$main")" = "$editor" ]
  sleep 0.5
  read -r x y w h < <(geometry "$editor")
  click_in "$editor" $((w - 114)) $((h - 29))  # 取消 of an untouched form: no question
  wait_for 30 sh -c "! xwininfo -shape -id $editor | grep -q 'No window shape defined'" &&
    pass "editor: an untouched form closes at once ($theme)" ||
    fail "editor: an untouched form closes at once ($theme)" "still shown"

  # ---- the day drawer
  click_in "$main" $((right - 179)) 797
  if ! wait_for 100 sh -c "xdotool search --onlyvisible --pid $pid --name '^Vaskel · 当日\$' | grep -q ."; then
    fail "drawer: shown after 隐藏主窗口 ($theme)" "no window titled Vaskel · 当日"
    kill "$pid" 2>/dev/null
    return
  fi
  drawer=$(xdotool search --onlyvisible --pid "$pid" --name '^Vaskel · 当日$' | head -n1)
  shoot_live "$drawer" "$shots/drawer-$theme.png" && pass "screenshot of the day drawer ($theme)" ||
    fail "screenshot of the day drawer ($theme)" "the window never settled"
  read -r x y w h < <(geometry "$drawer")
  # Main is 1280 by 820 on the 1920 by 1080 screen: its body at y 130, the 108 px strip above.
  check "drawer: at the right edge of main's screen with the pet strip ($theme)" "$x $y $w $h" \
    [ "$x $y $w $h" = "1664 22 248 928" ]
  check "drawer: transparent (an RGBA visual) ($theme)" "$(xwininfo -id "$drawer" | grep Depth)" \
    sh -c "xwininfo -id $drawer | grep -q 'Depth: 32'"
  state=$(xwininfo -id "$main" | awk '/Map State:/ {print $3}')
  check "drawer: main hidden meanwhile ($theme)" "$state" [ "$state" = IsUnMapped ]
  if [ "$theme" = light ]; then
    # Moved by hand; its × closes it, and the reset page asks for its strip again while
    # hidden: the program takes the move over instead of putting it back.
    xdotool windowmove --sync "$drawer" 1500 200 >/dev/null 2>&1
    wait_for 30 sh -c "xwininfo -id $drawer | grep -q 'Absolute upper-left X:  1500'"
    sleep 0.3
    click_in "$drawer" $((w - 25)) 151  # the × of the head, below the strip and the pet's 30 px
    wait_for 50 sh -c "xwininfo -id $main | grep -q IsViewable" &&
      pass "drawer: × brings main back" || fail "drawer: × brings main back" "main stays hidden"
    sleep 1
    read -r x y w h < <(geometry "$drawer")
    check "drawer: a move by hand stays when the page asks for its strip again" "$x $y $w $h" \
      [ "$x $y $w $h" = "1500 200 248 928" ]
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
