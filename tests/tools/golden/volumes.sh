# --max-size counts k in 1024s: volumes of 20,480 bytes while the data lasts,
# the rest in the last; list and test read all three.
mkdir app v
bytes app/big.bin 50000
printf 'after' >app/z.txt
touch -d '2003-05-14 10:30:00' app/big.bin app/z.txt
quiet arv pack -q -o v/setup.arv --level none --max-size 20k app
for f in v/setup.*; do echo "$f $(wc -c <"$f")"; done
try arv list v/setup.arv
try arv test v/setup.arv
