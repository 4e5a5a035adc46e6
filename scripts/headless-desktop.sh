# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A headless desktop for scripts: Xvfb, a private session bus, the icewm tray and dunst.
# Source it, then:
#   headless_desktop_start <work folder>   starts everything and exports DISPLAY,
#                                          DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR
#   headless_spawn <log file> <command...> starts a process of the caller's on it (pid in $spawned)
#   headless_desktop_stop                  ends every process started here, newest first, by pid
# Logs go to the work folder.

headless_pids=()
headless_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Polls `$@` for up to `seconds`; fails with `what` when it never succeeds.
headless_await() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "$what did not come up" >&2
            return 1
        fi
        sleep 0.1
    done
}

headless_spawn() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    spawned=$!
    headless_pids+=("$spawned")
}

headless_desktop_stop() {
    local i
    for ((i = ${#headless_pids[@]} - 1; i >= 0; i--)); do
        kill "${headless_pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#headless_pids[@]} - 1; i >= 0; i--)); do
        wait "${headless_pids[i]}" 2>/dev/null || true
    done
    headless_pids=()
}

headless_desktop_start() {
    local work=$1 tool
    for tool in Xvfb dbus-daemon dbus-send icewm dunst xprop; do
        command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; return 1; }
    done
    mkdir -p -m 700 "$work/runtime"
    mkdir -p "$work/wm-home/.config"
    export XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM

    # Xvfb picks a free display and names it on fd 3 once it accepts clients. -noreset: the
    # server would otherwise reset whenever its last client leaves (say, a readiness probe),
    # refusing whoever connects in that moment.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/Xvfb.log" 2>&1 &
    headless_pids+=($!)
    headless_await 15 "Xvfb" test -s "$work/display" || return 1
    export DISPLAY=":$(head -n1 "$work/display")"

    local conf
    conf=$(<"$headless_scripts/private-bus.conf") || return 1
    conf=${conf//@TYPE@/session}
    conf=${conf//@LISTEN@/"unix:dir=$work"}
    printf '%s\n' "$conf" >"$work/bus.conf"
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
    headless_pids+=($!)
    headless_await 15 "the session bus" test -s "$work/bus" || return 1
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

    HOME="$work/wm-home" XDG_CONFIG_HOME="$work/wm-home/.config" icewm >"$work/icewm.log" 2>&1 &
    headless_pids+=($!)
    headless_await 20 "icewm" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1

    cat >"$work/dunstrc" <<'CONF'
[global]
    monitor = 0
    follow = none
    mouse_left_click = do_action, close_current
CONF
    dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
    headless_pids+=($!)
    headless_await 15 "dunst" sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications |
        grep -q "boolean true"' || return 1
}
