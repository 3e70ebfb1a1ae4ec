#!/usr/bin/env bash
# The practice server's TCP side as a client written apart from this project reads it: the npm
# package rcon 1.1.0 on Node.js, in its TCP mode (tests/testserver/peer-tcp.js drives it). The
# login, short answers, the Source status, a cvarlist that takes several packets, and a wrong
# password. Skipped (status 77) without node, or without the package in KESTROW_PEER_DIR, which
# bench/peer/install-rcon-peer fills: KESTROW_PEER_DIR=$(bench/peer/install-rcon-peer) ctest ...
# Usage: test_peer_tcp.sh <bin folder of the build>
set -euo pipefail
built=${1:?usage: test_peer_tcp.sh <bin folder>}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
# Nothing of the user's: node finds no settings of theirs and leaves nothing behind.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache XDG_DATA_HOME=$scratch/data
mkdir -p "$HOME"
unset NODE_OPTIONS NODE_PATH

skip() {
  echo "test_peer_tcp: skipped: $*"
  exit 77
}
command -v node >/dev/null || skip "node is not on the PATH"
[ -n "${KESTROW_PEER_DIR:-}" ] ||
  skip "KESTROW_PEER_DIR is not set (KESTROW_PEER_DIR=\$(bench/peer/install-rcon-peer) installs the npm package rcon 1.1.0 into a temporary folder)"
package=$KESTROW_PEER_DIR/node_modules/rcon/package.json
[ -f "$package" ] || skip "no npm package rcon in $KESTROW_PEER_DIR"
# What is checked below is how 1.1.0 reports packets; another version may report them otherwise.
version=$(node -p 'require(process.argv[1]).version' "$package")
[ "$version" = 1.1.0 ] || skip "the npm package rcon in $KESTROW_PEER_DIR is $version, not 1.1.0"

faults=0
fault() {
  echo "test_peer_tcp: $*" >&2
  faults=$((faults + 1))
}

listening=$scratch/listening
mkfifo "$listening"
RCON_TESTSERVER_PASSWORD=secret "$built/rcon-testserver" --port 0 --protocol tcp --players 3 --bots 1 \
  >"$listening" 2>"$scratch/server-err" &
server=$!
exec 3<"$listening"
line=
IFS= read -r -t 10 line <&3 || true
if ! [[ $line =~ ^Practice\ server\ listening\ on\ 127\.0\.0\.1:([0-9]+)\ \(TCP\)$ ]]; then
  echo "test_peer_tcp: the server did not say it listens: '$line' $(cat "$scratch/server-err")" >&2
  exit 1
fi
port=${BASH_REMATCH[1]}

# One session of the client: its name, the password, the commands. The files it leaves are those
# peer-tcp.js names, in $scratch/<name>.
session() {
  local name=$1 password=$2
  shift 2
  mkdir -p "$scratch/$name"
  node "$here/peer-tcp.js" "$KESTROW_PEER_DIR" "$port" "$password" "$scratch/$name" "$@" \
    >"$scratch/$name/out" 2>"$scratch/$name/err" ||
    fault "$name: the client ended with $?: $(cat "$scratch/$name/out" "$scratch/$name/err")"
}

# The events outside any command's output, against those expected, one a line.
check_events() {
  local name=$1 expected=$2 got
  got=$(cat "$scratch/$name/events" 2>/dev/null) || got='(no events written)'
  [ "$got" = "$expected" ] || fault "$name: the client reported"$'\n'"$got"$'\n'"instead of"$'\n'"$expected"
}

# Commands whose whole answer is known, each with the 'response' events the client gives for it,
# one JSON text a line: the client takes the last newline off each packet. A set cvar prints
# nothing and still gets one empty packet, which the client reports as an empty response.
short_answers=(
  'echo hello' '"hello "'
  'no_such_command' '"Unknown command \"no_such_command\""'
  'sv_gravity 100' '""'
  'sv_gravity' '"\"sv_gravity\" is \"100\""'
)
commands=()
for ((i = 0; i < ${#short_answers[@]}; i += 2)); do
  commands+=("${short_answers[i]}")
done
status_case=$((${#commands[@]} + 1))
cvarlist_case=$((${#commands[@]} + 2))
session right secret "${commands[@]}" status cvarlist

# The server's empty packet before its answer to the login comes out as an empty response; the
# answer, with the client's id, as its login; the end only once it disconnects after the last command.
check_events right $'response ""\nauth\nend'

for ((i = 0; i < ${#short_answers[@]}; i += 2)); do
  case=$((i / 2 + 1))
  got=$(cat "$scratch/right/$case.packets" 2>/dev/null) || got='(no answer)'
  [ "$got" = "${short_answers[i + 1]}" ] ||
    fault "'${short_answers[i]}': the client reported $got instead of ${short_answers[i + 1]}"
done

# status as Counter-Strike: Global Offensive prints it, with the 3 players and the bot asked for,
# and the port the client reached.
status=$scratch/right/$status_case.text
if [ -f "$status" ]; then
  grep -q -x '# userid name uniqueid connected ping loss state rate adr' "$status" ||
    fault "status: no column header in: $(cat "$status")"
  grep -q -x 'players : 3 humans, 1 bots (64/0 max) (not hibernating)' "$status" ||
    fault "status: not 3 humans and 1 bot in: $(cat "$status")"
  grep -q "^udp/ip  *: 127\.0\.0\.1:$port " "$status" || fault "status: not port $port in: $(cat "$status")"
  rows=$(grep -c -E '^# +[0-9]+ [0-9]+ "[^"]+" STEAM_[0-9:]+ .* active [0-9]+ 127\.0\.0\.1:[0-9]+$' "$status" || true)
  [ "$rows" = 3 ] || fault "status: $rows player rows, not 3, in: $(cat "$status")"
  bots=$(grep -c -E '^# ?[0-9]+ "[^"]+" BOT active [0-9]+$' "$status" || true)
  [ "$bots" = 1 ] || fault "status: $bots bot rows, not 1, in: $(cat "$status")"
  [ "$(tail -n 1 "$status")" = '#end' ] || fault "status: does not end with #end: $(cat "$status")"
else
  fault "status: no answer"
fi

# cvarlist is longer than one packet's 4096 bytes of body. Joined, the client's pieces must give
# every line whole, once and in order: a piece lost, repeated or cut wrongly at a packet's end
# breaks a row or the count of them. The client takes the last newline off every packet, so one
# ending at a line's end would run two rows together here; the server's cuts at 4096 bytes fall
# within rows.
cvarlist=$scratch/right/$cvarlist_case.text
packets=0
if [ -f "$cvarlist" ]; then
  packets=$(grep -c '' "$scratch/right/$cvarlist_case.packets" || true)
  [ "$packets" -gt 1 ] || fault "cvarlist: came in $packets packet(s), not several"
  longest=$(node -e 'const fs = require("fs");
    const texts = fs.readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
    console.log(Math.max(...texts.map((text) => Buffer.byteLength(text))))' "$scratch/right/$cvarlist_case.packets")
  [ "$longest" -le 4096 ] || fault "cvarlist: a packet with $longest bytes of body, more than 4096"
  row='^sv_cvar_[0-9]{4} +: [0-9]+ +: , "sv" +: Practice variable\.$'
  [ "$(head -n 2 "$cvarlist")" = $'cvar list\n--------------' ] ||
    fault "cvarlist: does not open with its title and rule: $(head -n 3 "$cvarlist")"
  [ "$(tail -n 2 "$cvarlist")" = $'--------------\n120 total convars/concommands' ] ||
    fault "cvarlist: does not end with its rule and count: $(tail -n 3 "$cvarlist")"
  lines=$(grep -c '' "$cvarlist" || true)
  [ "$lines" = 124 ] || fault "cvarlist: $lines lines, not 124 (title, rule, 120 rows, rule, count)"
  broken=$(sed -n '3,122p' "$cvarlist" | grep -n -v -E "$row" || true)
  [ -z "$broken" ] || fault "cvarlist: rows not whole (line: text, from the third):"$'\n'"$broken"
  names=$(grep -E "$row" "$cvarlist" | cut -d ' ' -f 1 || true)
  [ "$names" = "$(seq -f 'sv_cvar_%04g' 0 119)" ] || fault "cvarlist: the rows are not sv_cvar_0000 to sv_cvar_0119 in order"
else
  fault "cvarlist: no answer"
fi

# A wrong password: the server's id -1 is the client's "Authentication failed", and the closed
# connection its end; it never takes itself for logged in. One wrong password stays under the
# three that shut an address out.
session wrong not-the-password
check_events wrong $'response ""\nerror Authentication failed\nend'

[ "$faults" -eq 0 ] || exit 1
echo "test_peer_tcp: all passed (cvarlist in $packets packets)"
