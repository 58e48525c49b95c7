# A file-ID list that is not our manifest (another writer's list, a block too
# large for any reader, block sizes of 2^31-1 and -2^31) is passed over with a
# warning, as the restore component passes over every file-ID list, and the
# file after it is restored as far as the archive lets it; a damaged manifest
# of ours is refused before anything is written.
write() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, kind = sys.argv[1], sys.argv[2]
def word(v): return struct.pack("<i", v)
def name(n): return word(len(n)) + n
def stored(data): return word(-len(data)) + data
list_section = {
    "foreign": stored(b"C:\\A.TXT\r\n") + word(0),
    "oversized": stored(b"x" * 20000) + word(0),
    "largest": word(2**31 - 1),
    "smallest": word(-2**31),
}[kind]
out = name(b"Demo") + word(5) + word(0)
out += name(b"FILE:LIST") + word(0x2EAE53C0) + b"EC2\0" + list_section
out += name(b"C:\\A.TXT") + word(0x2EAE53C0) + b"EC2\0" + stored(b"hello") + word(0) + word(0)
open(path, "wb").write(out)
PY
}
for kind in foreign oversized largest smallest; do
  quiet write $kind.arv $kind
  try arv extract $kind.arv out-$kind
  cat out-$kind/A.TXT 2>/dev/null && echo
done
# list and test read the same archive alike, with the same warning.
try arv test oversized.arv
mkdir app
printf 'hello' >app/a.txt
quiet arv pack -q -o ours.arv --manifest --level none app
python3 - ours.arv <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[b.index(b"\tapp/a.txt") - 3] ^= 1
open(sys.argv[1], "wb").write(b)
PY
try arv extract ours.arv out-ours
try arv test ours.arv
ls out-ours 2>&1
