#!/usr/bin/env bash
# scripts/run-console in a bin folder of its own, with stand-ins for the window programs: the
# port it is given, the address it stores for the window in rcon.ini (only while none is there,
# or the one it stored itself the last time, every other byte kept), and what it says when the
# port is taken.
# Usage: test_run_console.sh <bin folder of the build> <source folder>
set -uo pipefail
built=${1:?usage: test_run_console.sh <bin folder> <source folder>}
source=${2:?usage: test_run_console.sh <bin folder> <source folder>}
scratch=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
shipped=$source/data/rcon.ini
faults=0
fault() {
  echo "test_run_console: $*" >&2
  faults=$((faults + 1))
}

# A bin folder with the built server and helper, the settings file given and programs that end
# at once.
bin_folder() {
  local bin=$scratch/$1
  mkdir -p "$bin"
  ln -s "$built/rcon-testserver" "$built/kestrow-store-address" "$bin/"
  for program in rcon marbrel; do
    printf '#!/bin/sh\nexit 0\n' >"$bin/$program"
    chmod +x "$bin/$program"
  done
  cat >"$bin/rcon.ini"
  echo "$bin"
}

run() {
  local bin=$1 program=$2 port=$3
  PORT=$port PRACTICE='' bash "$source/scripts/run-console" "$bin" "$program" >"$bin/out" 2>"$bin/err"
}

# Each case: its name, the program, the file before, and the file after, in which PORT stands for
# the port the system picked.
stored=$'[MAIN]\r\nLastIP=10.0.0.5\r\nLastPort=27020\r\n'
console=$'[MAIN]\r\nLastIP=127.0.0.1\r\nLastPort=PORT\r\n'
check_case() {
  local name=$1 program=$2 before=$3 after=$4
  local bin port
  bin=$(printf '%s' "$before" | bin_folder "$name")
  run "$bin" "$program" 0 || {
    fault "$name: run-console ended with $?: $(cat "$bin/err")"
    return
  }
  port=$(sed -n 's/^  Practice server: 127\.0\.0\.1, port \([0-9][0-9]*\)$/\1/p' "$bin/out")
  if [ -z "$port" ] || [ "$port" = 0 ]; then
    fault "$name: no port the system picked in: $(cat "$bin/out")"
    return
  fi
  printf '%s' "${after//PORT/$port}" >"$bin/expected"
  cmp -s "$bin/rcon.ini" "$bin/expected" ||
    fault "$name: rcon.ini is not as expected:"$'\n'"$(diff <(cat -A "$bin/expected") <(cat -A "$bin/rcon.ini"))"
}

shipped_bytes=$(cat "$shipped"; echo x)
shipped_bytes=${shipped_bytes%x}
check_case "shipped file, no MAIN section" rcon "$shipped_bytes" "$shipped_bytes$console"
check_case "MAIN section without an address" rcon $'[MAIN]\r\nColumns=80\r\n'"$shipped_bytes" \
  $'[MAIN]\r\nColumns=80\r\nLastIP=127.0.0.1\r\nLastPort=PORT\r\n'"$shipped_bytes"
check_case "address stored" rcon "$shipped_bytes$stored" "$shipped_bytes$stored"
check_case "address stored, in other letters" rcon $'[main]\r\nlastip = 10.0.0.5\r\n' $'[main]\r\nlastip = 10.0.0.5\r\n'
# The console writes its boxes when it closes, empty ones too.
check_case "empty address of a window closed once" rcon "$shipped_bytes"$'[MAIN]\r\nLastIP=\r\nLastPort=\r\n' \
  "$shipped_bytes$console"
check_case "marbrel, the console's address stored" marbrel "$shipped_bytes$stored" \
  "$shipped_bytes$stored"$'[MARBREL]\r\nLastIP=127.0.0.1\r\nLastPort=PORT\r\n'

# Run again and again: each run's port replaces the one the last run stored (rcon.ini.make-run
# says which that was), and an address saved in the window is kept, in either order.
again=$(bin_folder "run again" <"$shipped")
ports=()
for _ in 1 2 3; do
  run "$again" rcon 0 || fault "run again: run-console ended with $?: $(cat "$again/err")"
  ports+=("$(sed -n 's/^  Practice server: 127\.0\.0\.1, port \([0-9][0-9]*\)$/\1/p' "$again/out")")
  [ "$(tr -d '\r' <"$again/rcon.ini" | sed -n 's/^LastPort=//p')" = "${ports[-1]}" ] ||
    fault "run again: run ${#ports[@]} on port ${ports[-1]} left $(tr -d '\r' <"$again/rcon.ini" | grep LastPort)"
done
# The window saved an address of the user's: it stays, run after run.
sed -i 's/^LastIP=127\.0\.0\.1\r$/LastIP=10.0.0.5\r/' "$again/rcon.ini"
run "$again" rcon 0
grep -q $'^LastIP=10.0.0.5\r$' "$again/rcon.ini" && grep -q $'^LastPort='"${ports[-1]}"$'\r$' "$again/rcon.ini" ||
  fault "run again: an address the user saved was replaced: $(tr -d '\r' <"$again/rcon.ini" | grep Last)"

# A port another program has: named, with the way to give another, and nothing stored.
holding=$scratch/holding
mkfifo "$holding"
"$built/rcon-testserver" --port 0 --password secret >"$holding" &
holder=$!
exec 3<"$holding"
IFS= read -r -t 10 line <&3
taken=${line#*127.0.0.1:}
taken=${taken%% *}
for program_and_target in rcon:run marbrel:run-marbrel; do
  program=${program_and_target%%:*}
  bin=$(bin_folder "taken port, $program" <"$shipped")
  if run "$bin" "$program" "$taken"; then
    fault "$program: run-console started on the taken port $taken"
  fi
  grep -q -x "port $taken is taken: make ${program_and_target#*:} PORT=<another>" "$bin/err" ||
    fault "$program, taken port: $(cat "$bin/err")"
  grep -q "cannot listen on 127.0.0.1:$taken: the address is already in use" "$bin/err" ||
    fault "$program, taken port: the server's reason is not said: $(cat "$bin/err")"
  cmp -s "$bin/rcon.ini" "$shipped" || fault "$program, taken port: rcon.ini changed"
done

# The server plays a GoldSrc server, UDP alone, unless PRACTICE gives another protocol: a stand-in
# console asks for a challenge over UDP and tries a TCP connection, and writes what answered.
reach() {
  cat <<'REACH'
#!/usr/bin/env bash
here=$(dirname "$0")
port=$(tr -d '\r' <"$here/rcon.ini" | sed -n 's/^LastPort=//p')
udp=$( (printf '\xff\xff\xff\xffchallenge rcon' >&3 && timeout 5 head -c 4 <&3) 2>/dev/null 3<>"/dev/udp/127.0.0.1/$port" | wc -c)
tcp=refused
(: 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && tcp=open
echo "udp:$udp tcp:$tcp" >"$here/reached"
REACH
}
check_protocol() {
  local name=$1 practice=$2 reached=$3 said=$4 bin
  bin=$(bin_folder "$name" <"$shipped")
  reach >"$bin/rcon"
  PORT=0 PRACTICE=$practice bash "$source/scripts/run-console" "$bin" rcon >"$bin/out" 2>"$bin/err" || {
    fault "$name: run-console ended with $?: $(cat "$bin/err")"
    return
  }
  [ "$(cat "$bin/reached" 2>/dev/null)" = "$reached" ] ||
    fault "$name: the stand-in console reached '$(cat "$bin/reached" 2>/dev/null)', not '$reached'"
  grep -q -x -F "  $said" "$bin/out" || fault "$name: '$said' is not said in: $(cat "$bin/out")"
}
check_protocol "a GoldSrc server" '' "udp:4 tcp:refused" "It plays a GoldSrc server: the remote console over UDP."
check_protocol "PRACTICE plays a Source server" '--protocol tcp' "udp:0 tcp:open" \
  "It plays a Source server: the remote console over TCP."
check_protocol "PRACTICE plays a server of both" '--protocol both' "udp:4 tcp:open" \
  "It speaks the remote consoles of GoldSrc (UDP) and Source (TCP) servers."

# The server bans an address as ReHLDS does, after five wrong passwords within 30 seconds,
# unless PRACTICE gives another count: a stand-in console tries six over TCP (PRACTICE plays a
# Source server), a connection each, and writes how many bytes each brought back: 28 for a
# refusal, none where the ban closed it.
probe() {
  cat <<'PROBE'
#!/usr/bin/env bash
here=$(dirname "$0")
port=$(tr -d '\r' <"$here/rcon.ini" | sed -n 's/^LastPort=//p')
login='\x0f\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00guess\x00\x00'
counts=()
for _ in 1 2 3 4 5 6; do
  counts+=("$( (printf "$login" >&3 && timeout 10 cat <&3) 2>/dev/null 3<>"/dev/tcp/127.0.0.1/$port" | wc -c)")
done
echo "${counts[*]}" >"$here/bytes"
PROBE
}
check_ban() {
  local name=$1 practice=$2 expected=$3 bin
  bin=$(bin_folder "$name" <"$shipped")
  probe >"$bin/rcon"
  PORT=0 PRACTICE=$practice bash "$source/scripts/run-console" "$bin" rcon >"$bin/out" 2>"$bin/err" || {
    fault "$name: run-console ended with $?: $(cat "$bin/err")"
    return
  }
  [ "$(cat "$bin/bytes" 2>/dev/null)" = "$expected" ] ||
    fault "$name: six wrong passwords brought back '$(cat "$bin/bytes" 2>/dev/null)', not '$expected'"
}
check_ban "ban after five" '--protocol tcp' "28 28 28 28 28 0"
check_ban "PRACTICE's count wins" '--protocol tcp --ban-after 2' "28 28 0 0 0 0"

# A PORT that is no port: the server's word on it.
bin=$(bin_folder "bad port" <"$shipped")
run "$bin" rcon abc && fault "run-console started with PORT=abc"
grep -q -- "--port takes a whole number from 0 to 65535, not abc" "$bin/err" ||
  fault "PORT=abc: $(cat "$bin/err")"

[ "$faults" -eq 0 ] || exit 1
echo "test_run_console: all passed"
