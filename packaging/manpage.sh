#!/usr/bin/env bash
# Writes arv's manual page from its own help: "arv --help" for the synopsis and
# the list of commands, "arv COMMAND --help" for each command, and the sections
# in arv.h2m that help cannot give.
#   manpage.sh ARV OUTPUT
set -euo pipefail
arv=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
include=$(mktemp)
trap 'rm -f "$include"' EXIT
{
  echo "[COMMANDS]"
  "$arv" --help | awk '/^(Sub)?[Cc]ommands:/ {on = 1; next} on && NF {print $1} on && !NF {exit}' |
    while read -r command; do
      echo ".SS \"arv $command\""
      echo ".nf"
      # Backslashes (stored names such as C:\demo) and leading dots are roff's own,
      # a leading "[" help2man's mark of a section.
      "$arv" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^[.'[]/\\\\\&&/"
      echo ".fi"
    done
  cat "$here/arv.h2m"
} >"$include"
help2man --no-info --section=1 --name="packs, lists, tests and extracts installer archives, and makes installers" \
  --include="$include" --output="$out" "$arv"
