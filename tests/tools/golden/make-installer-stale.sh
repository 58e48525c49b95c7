# A second layout into the same folder with fewer volumes leaves none of the
# first one's behind, which the installer would take for its own.
mkdir app
bytes app/big.bin 50000
quiet arv make-installer app inst --app A --title T --level none --max-size 20k --system-libraries
ls inst | grep '^setup\.'
quiet arv make-installer app inst --app A --title T --level none --system-libraries
ls inst | grep '^setup\.'
try arv test inst/setup.arv
