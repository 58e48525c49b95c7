# One byte flipped inside a stored block: only the manifest's digest sees it.
mkdir app
bytes app/1-before.bin 3000 1
bytes app/2-hit.bin 3000 2
printf 'after' >app/3-after.txt
quiet arv pack -q -o app.arv --manifest --level none app
python3 - app.arv <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[b.index(b"\\2-hit.bin") + 2000] ^= 0x20
open(sys.argv[1], "wb").write(b)
PY
try arv test app.arv
try arv extract app.arv out
