# Every output argument is checked before anything is written: the single
# file and OUTDIR at one path, a single file that is a folder, OUTDIR or the
# single file inside APPDIR. Each failure leaves the outputs as they were.
mkdir app
printf 'x' >app/a.txt
mkdir keep
printf 'mine' >keep/mine.txt
try arv make-installer app keep --app A --title T --system-libraries --single-file keep
try arv make-installer app keep/ --app A --title T --system-libraries --single-file ./keep
try arv make-installer app fresh --app A --title T --system-libraries --single-file ./fresh/
try arv make-installer app out --app A --title T --system-libraries --single-file app/x.run
try arv make-installer app --app A --title T --system-libraries --single-file keep
try arv make-installer app app/inst --app A --title T --system-libraries
ls -A . keep
# A failure after the layout has begun (a product over the format's 2 GiB,
# found when it is packed) leaves OUTDIR as it was and no scratch folder.
mkdir big
truncate -s 3G big/huge
try arv make-installer big keep --app A --title T --system-libraries --level none
ls -A . keep
# A layout over an earlier one keeps what else the folder holds, and the
# single file may lie in it.
quiet arv make-installer app keep --app A --title T --system-libraries --single-file keep/inside.run
ls -A keep
