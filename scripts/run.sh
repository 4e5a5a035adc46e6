#!/usr/bin/env bash
# Runs Halvory.
#   scripts/run.sh <path to the halvory binary>
# With a display ($DISPLAY or $WAYLAND_DISPLAY) it starts Halvory in that session. Without one it
# brings up a headless desktop of its own (Xvfb, a session bus, the icewm tray, dunst), runs
# Halvory there with its menu opened once, saves a screenshot of the tray with the menu and says
# where it is, then keeps running until Ctrl+C. RUN_ONCE=1 ends it right after the screenshot;
# SCREENSHOT=<file> chooses where the screenshot goes.
set -euo pipefail

binary=$(realpath "${1:?usage: scripts/run.sh <path to the halvory binary>}")
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$binary"
fi

screenshot=$(realpath -m "${SCREENSHOT:-$(dirname "$binary")/halvory-menu.png}")
work=$(mktemp -d "${TMPDIR:-/tmp}/halvory-run.XXXXXX")
pids=()

# Ends every process started here, newest first, by its pid.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls `$@` for up to `seconds`; fails with `what` when it never succeeds.
await() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "$what did not come up (logs were in $work)" >&2
            return 1
        fi
        sleep 0.1
    done
}

for tool in Xvfb dbus-daemon dbus-send icewm dunst xprop import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

mkdir -m 700 "$work/runtime"
mkdir -p "$work/wm-home/.config" "$work/home/.config/halvory"
export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Xvfb picks a free display and names it on fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
pids+=($!)
await 15 "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
await 15 "the session bus" test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

HOME="$work/wm-home" XDG_CONFIG_HOME="$work/wm-home/.config" icewm >"$work/icewm.log" 2>&1 &
pids+=($!)
await 20 "icewm" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

cat >"$work/dunstrc" <<'CONF'
[global]
    monitor = 0
    follow = none
    mouse_left_click = do_action, close_current
CONF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
await 15 "dunst" sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q "boolean true"'

# A home of its own, with the menu opened once, one second after launch.
printf '[General]\ndemo=menu\n' >"$work/home/.config/halvory/halvory.conf"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$binary" >"$work/halvory.out" 2>"$work/halvory.log" &
app=$!
pids+=($app)
await 30 "Halvory's tray icon" grep -q '^STATUS ' "$work/halvory.out"
sleep 0.5 # the menu draws right after the line
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot"

echo "Halvory runs on the headless display $DISPLAY; its tray icon spans x $(cut -d' ' -f2,3 "$work/halvory.out" | tr ' ' '-')."
echo "Screenshot of the tray with its menu open: $screenshot"
if [ "${RUN_ONCE:-0}" = 1 ]; then
    exit 0
fi
echo "Press Ctrl+C to end it."
wait "$app"
