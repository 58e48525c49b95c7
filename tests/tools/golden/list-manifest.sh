# An archive with a manifest: the packed tree with kinds, modes, sizes and
# stamps, a link's target, a file over two volumes, and a name beyond ASCII.
mkdir -p app/bin app/share app/docs/日本語 app/private
printf '#!/bin/sh\necho tool\n' >app/bin/tool
printf 'x' >app/docs/日本語/ファイル.txt
bytes app/share/big.bin 30000
ln -s ../bin/tool app/share/tool
chmod 755 app/bin/tool
chmod 600 app/docs/日本語/ファイル.txt
chmod 700 app/private
find app -depth -exec touch -h -d '2010-06-01 08:00:00' {} +
touch -d '2003-05-14 10:30:00' app/bin/tool
quiet arv pack -q -o setup.arv --manifest --level none --max-size 24k app
arv list setup.arv
