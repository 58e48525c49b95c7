# A stored name reads the same in every message and listing a person reads:
# its backslashes as they are, control characters (C1 among them) escaped;
# --events escapes control characters alike.
python3 - <<'PY'
import struct
def word(v): return struct.pack("<i", v)
def name(n): return word(len(n)) + n
def section(data): return b"EC2\0" + word(-len(data)) + data + word(0)
def archive(path, entries):
    out = name(b"Demo") + word(2 * len(entries)) + word(0)
    for n in entries: out += name(n) + word(0x2EAE53C0) + section(b"ab")
    open(path, "wb").write(out + word(0))
# 0x81 has no character in Windows-1252 and reads as the C1 control U+0081.
archive("names.arv", [b"C:\\DEMO\\A\x81B.TXT"])
archive("climbs.arv", [b"C:\\DEMO\\A\x81B.TXT", b"C:\\DEMO\\..\\A.TXT"])
PY
try arv list names.arv
try arv list climbs.arv
try arv extract --full-path climbs.arv out
try arv extract --events names.arv 'out\events'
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
