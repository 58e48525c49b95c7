// The restore on archives built from the format's parts: the input is a
// program (archive_program.h) that writes the header, entries, data sections,
// blocks and continuation markers of up to eight volumes, and says whether
// the run writes or skips, uses full paths, finds something planted at a
// target or has the cut file swapped at the disk prompt. The checks are those
// of every restore target (restore_run.h). In the libFuzzer build a custom
// mutator (structured_mutator.cpp) changes the program record by record.
#include <cstdint>

#include "archive_program.h"
#include "restore_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  arv::fuzz::RestoreChecked(arv::fuzz::program::Build(data, size));
  return 0;
}
