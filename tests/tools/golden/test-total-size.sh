# A header whose total differs from what the files hold: the files restore,
# but a reader's percentage would be wrong, so test refuses it.
python3 - <<'PY'
import struct
i32 = lambda v: struct.pack("<i", v)
name = lambda t: i32(len(t)) + t.encode()
def archive(total):
    return (name("T") + i32(total) + i32(0) + name("C:\\f.txt") + i32(0x2EAE53C0) + b"EC2\0" + i32(-3) + b"abc" +
            i32(0) + i32(0))
open("wrong.arv", "wb").write(archive(999))
open("right.arv", "wb").write(archive(3))
PY
try arv test right.arv
try arv test wrong.arv
