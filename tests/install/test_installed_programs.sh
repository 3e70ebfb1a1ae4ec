#!/usr/bin/env bash
# The installed programs, run as a user runs them, on a display of their own (Xvfb: offscreen
# windows take no typed keys). Installed, the programs never write into their folder: read-only,
# as a package leaves it, or one that can be written (root, `make install` into a folder of the
# user's), both keep their settings in the user's configuration folder: the file appears as a
# copy of the shipped one, what was typed in each window is in it after close, both programs use
# that one file, and the program folder is as installed. A folder holding the portable marker
# (the zip, the build tree) keeps the settings beside the programs.
# Usage: test_installed_programs.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
mounted=
cleanup() {
  # A program that hung (on a message box, say) must not hold the mount.
  jobs -p | xargs -r kill -KILL 2>/dev/null
  wait 2>/dev/null
  [ -n "$mounted" ] && { umount "$mounted" || umount -l "$mounted"; }
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Installs by component, as the other install test does: its manifest is no user install's.
install_into() { cmake --install "$build" --component kestrow --prefix "$1" >/dev/null; }

# A read-only program folder: a read-only bind mount for root, whom permissions do not bind.
make_read_only() {
  if [ "$(id -u)" -eq 0 ]; then
    mount --bind "$1" "$1" && mounted=$1 && mount -o remount,bind,ro "$1"
  else
    chmod -R a-w "$1"
  fi
}

# Every file of the folder with its size, mode and content.
snapshot() { (cd "$1" && find . -type f -exec sha256sum {} + | sort && find . -printf '%p %m %s\n' | sort); }

# Starts an installed command, types the text into the first box of its window (whose title
# begins with the title given), then ends it the way given and waits for it.
type_into() {
  local command=$1 title=$2 text=$3 ending=$4 window pid
  "$command" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title") || {
    fail "the window of $(basename "$command") did not appear"
    kill -KILL "$pid"
    return
  }
  xdotool windowfocus --sync "$window" type --delay 20 "$text"
  sleep 0.5
  $ending "$pid"
  if ! timeout 20 tail --pid="$pid" -f /dev/null; then
    fail "$(basename "$command") did not end on $ending"
    kill -KILL "$pid"
  fi
  wait "$pid" || fail "$(basename "$command") ended with status $?"
}
# The console ends by File > Exit, through its shortcut (the entries above it in the File menu
# vary); the statistics program as a logout ends it (SIGTERM), which closes the window as its
# close box would.
file_exit() { xdotool key --delay 150 ctrl+q; }
logout() { kill -TERM "$1"; }
type_into_console() { type_into "$1/bin/kestrow" "Counter-Strike Kestrow" "$2" file_exit; }
type_into_marbrel() { type_into "$1/bin/marbrel" "Marbrel" "$2" logout; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth /dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Installed as a package leaves it: the program folder cannot be written.
prefix=$work/installed
install_into "$prefix"
program=$prefix/lib/kestrow
make_read_only "$program"
before=$(snapshot "$program")
export XDG_CONFIG_HOME=$work/config
own=$XDG_CONFIG_HOME/kestrow/rcon.ini

type_into_console "$prefix" 10.1.2.3
if [ -f "$own" ]; then
  cmp -s -n "$(stat -c %s "$program/rcon.ini")" "$program/rcon.ini" "$own" ||
    fail "the user's rcon.ini does not begin as a copy of the shipped one"
  grep -q $'^LastIP=10.1.2.3\r$' "$own" || fail "the address typed in the console is not in $own"
else
  fail "the console made no $own"
fi
type_into_marbrel "$prefix" 7
grep -q $'^LastPoll=7\r$' "$own" || fail "the interval typed in marbrel is not in $own"
grep -q $'^LastIP=10.1.2.3\r$' "$own" || fail "marbrel lost the console's address from $own"
grep -q $'^DefFormBack=' "$own" || fail "the default scheme is missing from $own"
[ "$(snapshot "$program")" = "$before" ] || fail "the read-only program folder changed"

# Installed into a folder that can be written: still the user's folder, the program folder as
# installed.
writable=$work/writable
install_into "$writable"
before=$(snapshot "$writable/lib/kestrow")
export XDG_CONFIG_HOME=$work/writable-config
type_into_console "$writable" 10.7.8.9
type_into_marbrel "$writable" 8
grep -q $'^LastIP=10.7.8.9\r$' "$XDG_CONFIG_HOME/kestrow/rcon.ini" || fail "a writable install did not save in the user's folder"
grep -q $'^LastPoll=8\r$' "$XDG_CONFIG_HOME/kestrow/rcon.ini" || fail "marbrel, writable install: not in the user's folder"
[ "$(snapshot "$writable/lib/kestrow")" = "$before" ] || fail "the programs wrote into a writable installed folder"

# The same folder made portable, as the zip is: the settings stay beside the programs.
portable=$work/portable
install_into "$portable"
cp "$(dirname "$0")/../../data/portable" "$portable/lib/kestrow/portable"
export XDG_CONFIG_HOME=$work/portable-config
type_into_console "$portable" 10.4.5.6
type_into_marbrel "$portable" 9
grep -q $'^LastIP=10.4.5.6\r$' "$portable/lib/kestrow/rcon.ini" || fail "the console did not save beside itself"
grep -q $'^LastPoll=9\r$' "$portable/lib/kestrow/rcon.ini" || fail "marbrel did not save beside itself"
[ ! -e "$XDG_CONFIG_HOME/kestrow" ] || fail "a portable copy wrote into the user's folder"

[ "$failures" -eq 0 ] && echo "installed programs: settings where they belong"
exit $((failures > 0))
