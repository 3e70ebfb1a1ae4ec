#!/usr/bin/env bash
# scripts/install-deps with every package missing, run against stand-ins for dpkg-query, id,
# apt-get and sudo: what each mode installs, and what a user without sudo, or whom sudo refuses,
# is told to run instead.
# Nothing is installed. Usage: test_install_deps.sh <source folder>
set -uo pipefail
source=${1:?usage: test_install_deps.sh <source folder>}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0
fault() {
  echo "test_install_deps: $*" >&2
  faults=$((faults + 1))
}

# Runs install-deps in a folder of its own whose stand-ins know no installed package, give the
# uid asked for and write down every call of apt-get (and of sudo, when there is one). Sets
# folder and ended.
run() {
  local uid=$1 with_sudo=$2
  shift 2
  folder=$(mktemp -d "$scratch/run.XXXX")
  printf '#!%s\nexit 1\n' "$BASH" >"$folder/dpkg-query"
  printf '#!%s\necho %s\n' "$BASH" "$uid" >"$folder/id"
  printf '#!%s\necho "apt-get $*" >>"%s/calls"\n' "$BASH" "$folder" >"$folder/apt-get"
  if [ "$with_sudo" = sudo ]; then
    printf '#!%s\n[ "$1" = -v ] && exit 0\necho -n "sudo " >>"%s/calls"\nexec "$@"\n' "$BASH" "$folder" >"$folder/sudo"
  elif [ "$with_sudo" = refusing ]; then
    printf '#!%s\necho "Sorry, user tester may not run sudo on here." >&2\nexit 1\n' "$BASH" >"$folder/sudo"
  fi
  chmod +x "$folder"/*
  ended=0
  PATH=$folder "$BASH" "$source/scripts/install-deps" "$@" >"$folder/out" 2>"$folder/err" || ended=$?
}

# The packages the last run installed, or told the user to install.
installed() {
  sed -n 's/^\(sudo \)\{0,1\}apt-get install -y --no-install-recommends //p' "$folder/calls" 2>/dev/null
}
told() {
  sed -n 's/^  apt-get update && apt-get install --no-install-recommends //p' "$folder/err"
}

declare -A packages
for option in "" --package --test; do
  run 0 none ${option:+"$option"}
  [ "$ended" = 0 ] || fault "as root, ${option:-no option}: ended with $ended: $(cat "$folder/err")"
  [ "$(head -n 1 "$folder/calls" 2>/dev/null)" = "apt-get update" ] || fault "as root, ${option:-no option}: no apt-get update first"
  packages[${option:-none}]=$(installed)
done
base=${packages[none]}
for face in fonts-wine fonts-comic-neue; do
  [[ " $base " == *" $face "* ]] || fault "building and running do not install $face: $base"
done
# The package takes only what CPack's DEB generator and dpkg-shlibdeps need.
[ "${packages[--package]}" = "$base dpkg-dev file" ] ||
  fault "--package installs ${packages[--package]}, not $base dpkg-dev file"
[[ ${packages[--test]} == "$base dpkg-dev file "*" lintian "* ]] ||
  fault "--test does not install what --package does and lintian: ${packages[--test]}"

for option in "" --package --test; do
  run 1000 sudo ${option:+"$option"}
  [ "$ended" = 0 ] && [ "$(installed)" = "${packages[${option:-none}]}" ] && grep -q '^sudo apt-get install' "$folder/calls" ||
    fault "a user with sudo, ${option:-no option}: ended with $ended, called $(cat "$folder/calls" 2>/dev/null)"
  for refusal in none refusing; do
    run 1000 $refusal ${option:+"$option"}
    [ "$ended" = 1 ] && [ "$(told)" = "${packages[${option:-none}]}" ] && [ ! -e "$folder/calls" ] ||
      fault "a user with sudo $refusal, ${option:-no option}: ended with $ended, said $(cat "$folder/err")"
  done
done

run 0 none --tests
[ "$ended" = 2 ] && [ ! -e "$folder/calls" ] || fault "an unknown option: ended with $ended"

[ "$faults" -eq 0 ] || exit 1
echo "test_install_deps: all passed"
