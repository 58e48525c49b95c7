// The archive reader on arbitrary bytes. The first byte chooses how many
// volumes the rest is cut into (one to four), where the cuts fall, whether the
// entries are written or skipped (by the restore mode or a handler; a writing
// run asks for disks by the prompt instead of a handler), whether full paths
// are used, and what stands at the first file's target before the run. The checks are those of
// every restore target (restore_run.h), among them a disk handler that
// follows the chain as long as the volume it is asked for is there.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "restore_run.h"

using namespace arv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  std::uint8_t flags = in.Byte();
  int volumes = (flags & 3) + 1;
  TRestoreCase c;
  c.Skipping = flags & 4;
  c.SkipByMode = flags & 8;
  c.FullPath = flags & 16;
  c.Prompt = !c.Skipping && (flags & 8);  // the mode bit means nothing to a writing run
  c.Planted = static_cast<TPlant>((flags >> 5) % kPlantKinds);
  c.PlantName = "C:\\app\\f0.bin";  // the writer's first name in every seed
  std::vector<std::size_t> cuts;
  for (int i = 1; i < volumes; ++i) cuts.push_back(in.Word());
  const std::uint8_t* archive = in.Here();
  std::size_t length = in.Left();
  for (auto& cut : cuts) cut %= length + 1;
  std::sort(cuts.begin(), cuts.end());
  cuts.insert(cuts.begin(), 0);
  cuts.push_back(length);

  static const char* names[] = {"a.arv", "a.002", "a.003", "a.004"};
  for (int i = 0; i < volumes; ++i) c.Volumes.emplace_back(names[i], TBytes(archive + cuts[i], archive + cuts[i + 1]));
  RestoreChecked(c);
  return 0;
}
