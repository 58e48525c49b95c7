#include "pack/packer.h"

namespace arv::pack {

std::vector<std::string> Pack(const std::string& firstVolumePath, const std::vector<TPackItem>& items,
                              const TPackOptions& options, const TPackProgress& progress) {
  std::int64_t total = 0;
  for (const auto& item : items) total += item.Size;
  TArchiveWriter writer(firstVolumePath, options);
  if (progress) writer.OnBytes = [&](std::int64_t bytesRead) { progress(bytesRead, total); };
  for (const auto& item : items) writer.Add(item);
  return writer.Finish();
}

}  // namespace arv::pack
