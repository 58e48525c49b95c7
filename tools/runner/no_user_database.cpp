// The runner is linked statically, and glibc's user-database lookups load the
// machine's NSS modules at run time, which need not match the glibc linked in
// (the linker warns of it). The runner never needs a user's name or home: the
// platform layer it links asks for them only to name directories the runner
// does not use. So it answers "no such user" itself, and glibc's lookup is
// not linked in at all.
#include <pwd.h>

extern "C" int getpwuid_r(uid_t, passwd*, char*, size_t, passwd** result) {
  *result = nullptr;
  return 0;
}
