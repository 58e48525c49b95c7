#!/usr/bin/env bash
# Writes arv's manual page from its own help: "arv --help" for the synopsis and
# the list of commands, "arv COMMAND --help" for each command, and the sections
# in arv.h2m that help cannot give.
#   manpage.sh ARV OUTPUT
set -euo pipefail
arv=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
# A help line that would be wider than a terminal of 80 columns where man
# shows it (indented by 7), broken between words; the
# lines it continues on start below its text (an option's description, say).
wrap() {
  awk -v width=72 '
    length($0) <= width { print; next }
    {
      line = $0
      if (match(line, /[^ ]  +[^ ]/)) indent = RSTART + RLENGTH - 2
      else { match(line, /^ */); indent = RLENGTH + 2 }
      pad = ""
      for (k = 0; k < indent; ++k) pad = pad " "
      while (length(line) > width) {
        cut = 0
        for (i = width + 1; i > indent + 1; --i)
          if (substr(line, i, 1) == " ") { cut = i; break }
        if (!cut) break
        print substr(line, 1, cut - 1)
        rest = substr(line, cut + 1)
        sub(/^ +/, "", rest)
        line = pad rest
      }
      print line
    }'
}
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
      "$arv" "$command" --help | wrap | sed -e 's/\\/\\e/g' -e "s/^[.'[]/\\\\\&&/"
      echo ".fi"
    done
  cat "$here/arv.h2m"
} >"$include"
help2man --no-info --section=1 --name="packs, lists, tests and extracts installer archives, and makes installers" \
  --include="$include" --output="$out" "$arv"
