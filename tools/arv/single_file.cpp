/*
 * Builds one executable file by joining a stripped runner, an archive of the installer folder and
 * the product archive, then a trailer of offsets, digest and magic. The work is done in temporary
 * files beside the output, and a rename at the end gives the result its name. TDigestedOutput
 * counts and digests the bytes as they pass, and the layout's offsets are read from its running
 * size. TScratch removes the temporary files however the function ends.
 */
#include "single_file.h"

#include <stdexcept>

#include "installer_bundle.h"
#include "packing.h"
#include "pack/file_collector.h"
#include "pack/packer.h"
#include "base/platform.h"
#include "base/stream.h"
#include "run_file.h"

namespace arv::cli {

namespace {

namespace fs = std::filesystem;

// Removes a half-written file unless told that it is finished.
struct TScratch {
  fs::path Path;
  bool Keep = false;
  ~TScratch() {
    std::error_code ec;
    // The error_code form keeps this destructor from throwing, which matters while another
    // exception is on its way up.
    if (!Keep) fs::remove(Path, ec);
  }
};

// The output file with the digest of everything written to it so far.
class TDigestedOutput {
 public:
  explicit TDigestedOutput(const std::string& path) : FOut(path, TFileMode::Create) {}
  // Whatever the digest and the offsets must account for has to go through here, so that file,
  // digest and size stay in step.
  void Write(const void* data, std::size_t size) {
    FOut.Write(data, size);
    FDigest.Update(data, size);
    FSize += static_cast<std::int64_t>(size);
  }
  // Copies the file in pieces of 1 MiB, so its size does not matter for memory, and returns the
  // number of bytes added.
  std::int64_t Append(const fs::path& file) {
    TFileStream in(file.string(), TFileMode::OpenRead);
    std::vector<unsigned char> buffer(1 << 20);
    std::int64_t start = FSize;
    while (std::size_t got = in.Read(buffer.data(), buffer.size())) Write(buffer.data(), got);
    return FSize - start;
  }
  std::int64_t size() const { return FSize; }
  runfile::TDigestBytes Digest() const { return FDigest.Final(); }
  // Writes past the digest on purpose, since a digest cannot cover itself. This must be the last
  // write; size() does not count these bytes.
  void Finish(const runfile::TDigestBytes& digest) {
    FOut.Write(digest.data(), digest.size());
    FOut.Write(runfile::kMagic, sizeof runfile::kMagic);
  }

 private:
  TFileStream FOut;
  runfile::TDigest FDigest;
  std::int64_t FSize = 0;
};

std::vector<pack::TPackItem> FolderItems(const fs::path& folder, const std::vector<std::string>& files) {
  auto warn = [](const std::string& m) { Warn(m); };
  std::vector<pack::TPackItem> items;
  for (const auto& name : files) {
    fs::path source = folder / name;
    auto status = platform::EntryStatus(source.string(), true);
    if (!status) throw std::runtime_error("cannot read " + source.string());
    // Stored names take the form of a Windows path: "bin/setup" becomes "C:\bin\setup".
    std::string stored = "C:\\" + name;
    for (char& c : stored)
      if (c == '/') c = '\\';
    pack::TPackItem item;
    item.StoredName = stored;
    item.SourcePath = source.string();
    item.Stamp = pack::StampForTime(status->ModifiedTime, source.string(), warn);
    item.Size = status->Size;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

TScratchFolder::TScratchFolder(const std::string& besides) {
  platform::TErrorCode err = 0;
  FPath = platform::MakeUniqueDirectory(besides + ".", err);
  // When this throws, the destructor does not run, as the object was never fully constructed.
  if (err) throw std::runtime_error("cannot make a folder beside " + besides + ": " + platform::ErrorMessage(err));
}

TScratchFolder::~TScratchFolder() {
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

TSingleFile WriteSingleFile(const std::string& runner, const fs::path& folder, const std::vector<std::string>& files,
                            const std::string& productArchive, const std::string& output) {
  // Declared before any work, so a failure at any later step removes all three. Only part is ever
  // kept.
  TScratch part{output + ".part"}, strippedRunner{output + ".runner.part"}, folderArchive{output + ".folder.part"};
  CopyStripped(runner, strippedRunner.Path);
  pack::TPackOptions options;
  options.Title = "installer";
  options.Level = TCompressionLevel::clMax;
  pack::Pack(folderArchive.Path.string(), FolderItems(folder, files), options);

  TSingleFile sizes;
  runfile::TLayout layout;
  {
    // The stream lives in this inner block so that it is closed before the file gets its
    // permissions and its name.
    TDigestedOutput out(part.Path.string());
    sizes.Runner = out.Append(strippedRunner.Path);
    // Each offset is the size just before its part is appended. With a runner of 1000 bytes and a
    // folder archive of 300, the folder starts at 1000 and the product at 1300.
    layout.FolderOffset = out.size();
    layout.FolderLength = sizes.Folder = out.Append(folderArchive.Path);
    layout.ProductOffset = out.size();
    layout.ProductLength = sizes.Product = out.Append(productArchive);
    auto offsets = runfile::EncodeOffsets(layout);
    // Goes through Write, so the digest covers the offsets too.
    out.Write(offsets.data(), offsets.size());
    out.Finish(out.Digest());
  }
  // Mode 0755, set before the rename so that the output is executable from the moment it has its
  // name.
  fs::permissions(part.Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  fs::rename(part.Path, output);
  // Set only after the rename succeeded; if that throws, the destructor still removes the part
  // file.
  part.Keep = true;
  // Larger than the three parts together, since it includes the trailer.
  sizes.Total = static_cast<std::int64_t>(fs::file_size(output));
  return sizes;
}

}  // namespace arv::cli
