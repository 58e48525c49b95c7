# Usage errors: status 2, the reason and where to read more, nothing on standard output.
mkdir app
try arv
try arv nonsense
try arv list
try arv extract only-the-archive.arv
try arv extract a.arv out --mode sometimes
try arv pack -o x.arv --level fast app
try arv pack -o x.arv --max-size 20q app
try arv make-installer app out --title T
try arv config --bk Grad
