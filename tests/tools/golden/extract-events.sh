# --events over two volumes: a file before the cut, the cut file reported
# after each part, the disk request; then the same with the second volume gone.
mkdir app
printf 'hello' >app/a.txt
bytes app/b.bin 40000
quiet arv pack -q -o x.arv --level none --max-size 30000 app
try arv extract --events x.arv out
rm x.002
try arv extract --events x.arv out2
