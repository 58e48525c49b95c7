# Ctrl-C in the middle of a restore: arv finishes the block under way, stops,
# says so, naming the folder, and ends with status 130 (128 + SIGINT). The
# events go to a reader that takes none until the pipe is full, so the signal
# comes while most files are still to come.
mkdir app
for i in $(seq 1000 3999); do printf x >"app/a-file-with-a-rather-long-name-$i"; done
quiet arv pack -q -o x.arv --level none app
mkfifo events
arv extract --events x.arv out >events 2>stderr.txt &
python3 - events $! <<'PY'
import fcntl, os, signal, struct, sys, termios, time
path, pid = sys.argv[1], int(sys.argv[2])
fd = os.open(path, os.O_RDONLY)
def waiting():
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
deadline = time.monotonic() + 60
while waiting() < 60000 and time.monotonic() < deadline:
    time.sleep(0.01)
os.kill(pid, signal.SIGINT)
with open("events.txt", "wb") as out:
    while chunk := os.read(fd, 65536):
        out.write(chunk)
PY
wait $!
echo "status $?"
cat stderr.txt
restored=$(grep -c '^restored' events.txt)
if [ "$restored" -lt 3000 ]; then echo "stopped early"; else echo "all $restored files restored"; fi
