#!/usr/bin/env bash
# Runs a command on this machine as if Qt had never been installed: in a
# private mount namespace, the system's Qt, ICU and libdeflate libraries, Qt's
# plugin folder and the system's copy of every library in FOLDER/lib are
# hidden. Everything else (the C library, X11, fonts, GLib ...) stays, as on a
# desktop without Qt.
#   without_qt.sh FOLDER COMMAND [ARGS]...
# Exits 77 when this machine does not allow a private mount namespace.
set -euo pipefail
folder=$1
shift
if [ -z "${ARV_WITHOUT_QT:-}" ]; then
  # As root a mount namespace is enough; elsewhere a user namespace may grant one.
  for how in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086
    if unshare $how --propagation private true 2>/dev/null; then
      ARV_WITHOUT_QT=1 exec unshare $how --propagation private "$0" "$folder" "$@"
    fi
  done
  echo "SKIP: no private mount namespace here (unshare --mount needs CAP_SYS_ADMIN or user namespaces)" >&2
  exit 77
fi

libdir=$(dirname "$(readlink -f "$(ldconfig -p | awk '/libQt6Core\.so\.6 / {print $NF; exit}')")")
[ -d "$libdir" ] || { echo "without_qt.sh: cannot find the system's library folder" >&2; exit 1; }
hidden=(libQt6 libicu libdeflate qt6)
for f in "$folder"/lib/*.so*; do
  [ -e "$f" ] || continue
  f=${f##*/}
  hidden+=("${f%%.so*}.so")
done

# A view of the library folder that lacks the hidden names, laid over it.
stage=$(mktemp -d)
mount -t tmpfs arv-without-qt "$stage"
mkdir "$stage/real" "$stage/view"
mount --bind "$libdir" "$stage/real"
keep=()
for entry in "$stage/real"/*; do
  name=${entry##*/}
  for h in "${hidden[@]}"; do [[ $name == "$h"* ]] && continue 2; done
  keep+=("$entry")
done
ln -s "${keep[@]}" "$stage/view/"
mount --bind "$stage/view" "$libdir"
exec "$@"
