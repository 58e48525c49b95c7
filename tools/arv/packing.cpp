#include "packing.h"

#include <algorithm>
#include <cstdio>

#include "command.h"
#include "pack/compress_pool.h"
#include "pack/file_collector.h"
#include "base/text_encoding.h"
#include "pack/packer.h"
#include "terminal.h"

namespace arv::cli {

namespace {

// Without a manifest the archive holds the files alone, and the installer
// restores each by its name into one folder.
void WarnWhatAPlainArchiveLoses(const pack::TItemSource& items) {
  for (const auto& d : pack::FindDuplicateNameParts(items, true)) {
    std::string names;
    for (const auto& n : d.StoredNames) names += "\n    " + n;
    Warn("these entries share the file name '" + d.NamePart +
         "'; the installer restores without folders, so only the last one survives:" + names);
  }
  items.ForEach([](std::size_t, const pack::TPackItem& item) {
    if (item.Kind == TItemKind::Link)
      Warn("Skipping the symbolic link \"" + item.SourcePath + "\": only an archive with a manifest keeps links");
    if (item.Kind == TItemKind::HardLink)
      Warn("\"" + item.SourcePath + "\" is packed as a copy of \"" + item.LinkTarget +
           "\", not as a hard link of it: only an archive with a manifest keeps hard links");
  });
}

}  // namespace

void Warn(const std::string& message) { Say("warning: " + message); }

std::string ArchiveTitle(const std::string& text) {
  auto title = Utf8ToWindows1252(text);
  // The stored bytes are converted back to UTF-8 for the message, so the user sees the title as
  // the archive will hold it.
  if (!title.Exact) Warn("the title \"" + text + "\" cannot be written in Windows-1252; it is stored as \"" +
                         Windows1252ToUtf8(title.Bytes) + "\"");
  return title.Bytes;
}

CLI::Option* AddLevelOption(CLI::App& command, TCompressionLevel& level) {
  // Finds the word for the value level already holds, so the caller must set its default before
  // this call. With clMax in level, the help reads "(default max)".
  std::string given;
  for (const auto& [word, value] : kLevels)
    if (value == level) given = word;
  return command.add_option("--level", level, "compression: none, fastest, default or max (default " + given + ")")
      ->transform(OneOf(kLevels))
      ->option_text("LEVEL");
}

CLI::Option* AddThreadsOption(CLI::App& command, int& threads) {
  // An explicit 0 is refused by the check, so 0 in threads can only mean that the option was not
  // given.
  return command
      .add_option("--threads", threads,
                  "threads that compress (default: one a core, " + std::to_string(pack::TCompressPool::DefaultThreads()) +
                      " here); the archive is the same byte for byte whatever the number")
      ->check(CLI::PositiveNumber)
      ->option_text("N");
}

CLI::Option* AddMaxSizeOption(CLI::App& command, std::int64_t& size, const std::string& help) {
  // The transform runs before the check: "64k" is already 65536 when it is tested for being
  // positive.
  return command.add_option("--max-size", size, help)
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::PositiveNumber)
      ->option_text("SIZE");
}

std::string CasePairText(const pack::TCasePair& pair) {
  return "\"" + pair.First + "\" and \"" + pair.Second +
         "\" differ only in case: Windows and case-insensitive filesystems hold one of them, and a restore "
         "there fails the second";
}

TPacked PackItems(const pack::TItemSource& items, const std::string& output, const pack::TPackOptions& options,
                  bool progress) {
  TPacked packed;
  for (const auto& pair : pack::FindCasePairs(items)) Warn(CasePairText(pair));
  if (!options.SaveFileID) WarnWhatAPlainArchiveLoses(items);
  // Without a manifest a hard link is a file of its own.
  items.ForEach([&](std::size_t, const pack::TPackItem& i) {
    if (!pack::HasEntry(i, !options.SaveFileID)) return;
    packed.Bytes += i.Size;
    ++packed.Files;
  });
  TProgressLine line(progress && StderrIsTerminal());
  packed.Volumes = pack::Pack(output, items, options, [&](std::int64_t done, std::int64_t total) {
    line.Show(total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 100, output);
  });
  return packed;
}

}  // namespace arv::cli
