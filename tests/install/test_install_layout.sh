#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the tree (scripts/check-install) and that
# the commands run through their links, then uninstalls: nothing of the install may be left, no
# folder it made either, a folder that was there before stays, and a program folder that holds a
# file the install did not put there stays with that file. The install is no portable copy.
# Usage: test_install_layout.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
install_into_prefix() { cmake --install "$build" --component kestrow --prefix "$prefix" >/dev/null; }
uninstall_from_prefix() {
  cmake -D MANIFEST="$build/install_manifest_kestrow.txt" -P "$source/packaging/uninstall.cmake" >/dev/null
}
files_left() { find "$prefix" ! -type d | sort; }

# A folder there before the install, as /usr/local/share/man is.
mkdir -p "$prefix/share/man"
install_into_prefix
"$source/scripts/check-install" "$prefix" >/dev/null || fail "the installed tree is not complete"
for command_and_answer in "kestrow --version:Kestrow " "marbrel --version:Marbrel " "kestrow-testserver --help:Usage:" "kestrow-cli --version:kestrow-cli (Kestrow) "; do
  command=${command_and_answer%%:*}
  answer=${command_and_answer#*:}
  # shellcheck disable=SC2086 # the command and its option
  output=$(QT_QPA_PLATFORM=offscreen "$prefix"/bin/$command 2>/dev/null) || fail "$command exits with $?"
  [[ $output == "$answer"* ]] || fail "$command answers '$output'"
done

uninstall_from_prefix
left=$(files_left)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ ! -e "$prefix/lib/kestrow" ] || fail "the empty program folder is left"
[ ! -e "$prefix/share/doc/kestrow" ] || fail "the empty documentation folder is left"
folders=$(find "$prefix" -mindepth 1 -type d | sort | tr '\n' ' ')
[ "$folders" = "$prefix/share $prefix/share/man " ] || fail "folders left after uninstalling: $folders"

install_into_prefix
touch "$prefix/lib/kestrow/marbrel.html"
uninstall_from_prefix
left=$(files_left)
[ "$left" = "$prefix/lib/kestrow/marbrel.html" ] || fail "a program folder holding marbrel.html leaves: ${left:-nothing}"

[ "$failures" -eq 0 ] || exit 1
echo "test_install_layout: installed, checked and uninstalled"
