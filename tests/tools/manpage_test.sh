#!/usr/bin/env bash
# The manual page as man shows it on a terminal of 80 columns: no line wider,
# and the sections a reader looks for.
#   manpage_test.sh ARV
set -uo pipefail
arv=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$here/../../packaging/manpage.sh" "$arv" "$scratch/arv.1" || { echo "FAIL: manpage.sh failed"; exit 1; }
MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$scratch/arv.1" 2>/dev/null | col -b >"$scratch/page"
failures=0
wide=$(awk 'length > 80' "$scratch/page")
[ -z "$wide" ] || { echo "FAIL: lines over 80 columns:"; echo "$wide"; failures=1; }
for section in NAME SYNOPSIS COMMANDS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$scratch/page" || { echo "FAIL: no section $section"; failures=1; }
done
[ "$failures" -eq 0 ] && echo PASS
exit "$failures"
