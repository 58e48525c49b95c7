# An archive without a manifest: each entry's stored name, size and stamp, then the totals.
mkdir -p demo/docs
printf 'abc' >demo/a.txt
printf 'hello, world\n' >demo/docs/readme.txt
bytes demo/docs/data.bin 20000
: >demo/empty
touch -d '2003-05-14 10:30:00' demo/a.txt
touch -d '1999-12-31 23:59:58' demo/docs/readme.txt
touch -d '2020-02-29 12:00:00' demo/docs/data.bin
touch -d '1980-01-01 00:00:00' demo/empty
quiet arv pack -q -o demo.arv --title "Demo Title" demo
arv list demo.arv
