# arv config writes Windows-1252 and shows UTF-8; a configuration written as
# UTF-8 by hand shows the same; a missing one is named.
try arv config -o SETUPMN.ARV --app "Café Tool 2.0" --dir /opt/cafe --title "Café Setup" --bk Grad
try arv config --show SETUPMN.ARV
python3 -c 'import zlib; open("HAND.ARV", "wb").write(zlib.compress("[Setup]\r\nApp=Café à la main\r\n".encode()))'
try arv config --show HAND.ARV
try arv config --show missing.ARV
