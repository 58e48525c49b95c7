# A stored name reads the same in every message and listing a person reads:
# its backslashes as they are, control characters (C1 among them) escaped.
# --events, which programs read, doubles a backslash so that every escape
# reads back to one text.
python3 - <<'PY'
import struct
def word(v): return struct.pack("<i", v)
def name(n): return word(len(n)) + n
def section(data): return b"EC2\0" + word(-len(data)) + data + word(0)
out = name(b"Demo") + word(4) + word(0)
out += name(b"C:\\DEMO\\A\x9bB.TXT") + word(0x2EAE53C0) + section(b"ab")
out += name(b"C:\\DEMO\\..\\A.TXT") + word(0x2EAE53C0) + section(b"cd")
out += word(0)
open("names.arv", "wb").write(out)
PY
try arv list names.arv
try arv test names.arv
try arv extract names.arv out
try arv extract --events --full-path names.arv out2
# Paths and link targets from a manifest: C1 controls escaped in list and test alike.
mkdir app
printf x >"app/c1-$(printf '\302\233')31m.txt"
ln -s "$(printf 'target-\302\205')" app/link
find app -depth -exec touch -h -d '2010-06-01 08:00:00' {} +
quiet arv pack -q -o tree.arv --manifest --level none app
try arv list tree.arv
python3 - tree.arv <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
at = b.rindex(b"EC2\0") + 8
b[at] ^= 1
open(sys.argv[1], "wb").write(b)
PY
try arv test tree.arv
