/*
 * Turns what an install placed into a line-based text record, reads such text back, and keeps one
 * record file per target folder. Writing goes through one pair of helpers for the head and the
 * item lines, whether the text is built in memory or streamed to disk, so both give the same
 * format. Reading goes through one parser that pulls text from a source in pieces, either a string
 * or a file. A saved record is built under a temporary name and takes its real name only at
 * commit, so the calls must run construct, add items, commit. The file name is derived from the
 * target path alone, which is how a later load or removal finds the same record.
 */
#include "install_record.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <utility>

#include "base/errors.h"
#include "base/file_services.h"
#include "base/manifest_text.h"
#include "base/paths.h"
#include "base/platform.h"
#include "restore/placement.h"

namespace arv {

namespace {

constexpr std::string_view kNone = "-";
constexpr std::string_view kMadeWord = "made";

// Empty fields are kept, so "a<tab><tab>b" gives three and an empty line gives one. The views
// point into line and live no longer than its text does.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Asks KindWord for each kind, so reading and writing share one set of words. "made" is none of
// them and has to be tested for before this is called.
std::optional<TItemKind> KindOf(std::string_view word) {
  for (TItemKind kind : {TItemKind::File, TItemKind::Directory, TItemKind::Link, TItemKind::HardLink})
    if (word == KindWord(kind)) return kind;
  return std::nullopt;
}

// Reads a record a line at a time from a source that hands it over in
// pieces, keeping only the piece at hand: a record of many items is never
// held whole.
class TRecordReader {
 public:
  // Appends the next piece of the record to its argument; false at the end.
  using TSource = std::function<bool(std::string&)>;
  TRecordReader(TSource more, const std::string& shown) : FMore(std::move(more)), FShown(shown) {}

  // The next line without its line feed; a record always ends its last line.
  // It stays valid until the next call.
  std::string_view Next() {
    // Lines are cut from FText at FAt. When no line feed is left, the part already used is dropped
    // and the next piece is appended behind the unfinished line. That moves the text, which is why
    // a view from an earlier call is dead afterwards.
    std::size_t end = FText.find('\n', FAt);
    while (end == std::string::npos) {
      FText.erase(0, FAt);
      FAt = 0;
      // What is left over is known to hold no line feed, so the search resumes where the new piece
      // begins and a long line is not scanned again for every piece.
      std::size_t searched = FText.size();
      if (!FMore(FText)) Fail("it ends early (no \"end\" line)");
      end = FText.find('\n', searched);
    }
    std::string_view line = std::string_view(FText).substr(FAt, end - FAt);
    FAt = end + 1;
    // Counted once the line is complete, so Fail names the line last handed out, the first being
    // 1. For a record that ends early that is its last whole line.
    ++FLine;
    return line;
  }
  bool AtEnd() {
    // Unread text means more follows. Otherwise the source is asked until it gives bytes or
    // reports its end, since a piece may be empty without being the last.
    if (FAt < FText.size()) return false;
    FText.clear();
    FAt = 0;
    while (FText.empty())
      if (!FMore(FText)) return true;
    return false;
  }
  std::string Text(std::string_view field) {
    std::string out;
    if (const char* fault = UnescapeManifestText(field, out)) Fail(fault);
    return out;
  }
  // The value of a "word <tab> value" line.
  std::string_view Value(std::string_view word) {
    std::string_view line = Next();
    // The length is tested before the tab is looked at, which keeps the index inside the line.
    // "target" with no tab is refused, while "target<tab>" passes and gives an empty value.
    if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != '\t')
      Fail("\"" + std::string(word) + "\" was expected");
    return line.substr(word.size() + 1);
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw EArchiveError("The install record \"" + FShown + "\" is damaged: line " + std::to_string(FLine) + ": " +
                        why);
  }

 private:
  TSource FMore;
  // A reference, not a copy: the name given to the constructor must outlive the reader.
  const std::string& FShown;
  std::string FText;
  std::size_t FAt = 0;
  std::size_t FLine = 0;
};

TRecordedItem ParseItem(TRecordReader& reader, std::string_view line) {
  auto fields = Fields(line);
  // The columns a kind does not use must still be there, otherwise the path would not be the fifth
  // field.
  if (fields.size() != 5) reader.Fail("an item needs 5 fields");
  TRecordedItem item;
  // A folder the install made has its own word in place of "dir", so it sets both the kind and the
  // flag.
  if (fields[0] == kMadeWord) {
    item.Kind = TItemKind::Directory;
    item.Made = true;
  } else if (auto kind = KindOf(fields[0])) {
    item.Kind = *kind;
  } else {
    reader.Fail("an unknown kind \"" + std::string(fields[0]) + "\"");
  }
  // The mode is octal and the whole field has to be used up: "0755" gives 493, while "755x" stops
  // before its end and is refused, as is anything above 07777.
  auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), item.Mode, 8);
  if (fields[1].empty() || ec != std::errc() || end != fields[1].data() + fields[1].size() || item.Mode > 07777)
    reader.Fail("a bad mode \"" + std::string(fields[1]) + "\"");
  // The digest and target columns are read only for kinds that have them; for other kinds their
  // text is not looked at.
  if (HasContent(item.Kind)) {
    auto digest = TDigest::FromHex(fields[2]);
    if (!digest) reader.Fail("a bad digest");
    item.Digest = *digest;
  }
  if (HasTarget(item.Kind)) item.LinkTarget = reader.Text(fields[3]);
  item.Path = reader.Text(fields[4]);
  // The record is ours, but it lies in a folder a user can write: a path that
  // could leave the target is refused as any damage is.
  if (!IsRelativeInside(item.Path)) reader.Fail("a path that leaves the target");
  return item;
}

// what is a verb, or a verb with its object, that must read well before "the install record":
// "open the folder of" works as "read" does.
std::string Failure(const std::string& what, const std::string& path, platform::TErrorCode err) {
  return "Cannot " + what + " the install record \"" + path + "\". " +
         (platform::IsLinkError(err) ? std::string("A symbolic link stands there, and a record is never read or "
                                                   "written through one.")
                                     : platform::ErrorMessage(err));
}

}  // namespace

// The mask leaves at most four octal digits, so the buffer suffices and the padding count cannot
// go below zero. 0644 comes out of to_chars as "644" and is padded to "0644"; 0 becomes "0000".
std::string RecordModeText(std::uint32_t mode) {
  char text[8];
  auto [end, ec] = std::to_chars(text, text + sizeof text, mode & 07777, 8);
  std::string digits(text, end);
  return std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
}

namespace {

// The target is escaped, but the outcome goes in as it is and is read back the same way, so it
// must be a word without a line feed.
void AppendRecordHead(std::string& text, const std::string& target, bool targetMade, const std::string& outcome) {
  text += kRecordHeader;
  text += "\ntarget\t" + EscapeManifestText(target) + "\n";
  text += std::string("made\t") + (targetMade ? "yes" : "no") + "\n";
  text += "outcome\t" + outcome + "\n";
}

// made wins over kind, and such a line is read back as a directory; set it for directories only.
void AppendRecordItem(std::string& text, TItemKind kind, bool made, std::uint32_t mode, const TDigest& digest,
                      std::string_view linkTarget, std::string_view path) {
  text += made ? kMadeWord : std::string_view(KindWord(kind));
  text += "\t" + RecordModeText(mode) + "\t";
  text += HasContent(kind) ? digest.Hex() : std::string(kNone);
  text += "\t";
  text += HasTarget(kind) ? EscapeManifestText(linkTarget) : std::string(kNone);
  text += "\t" + EscapeManifestText(path) + "\n";
}

}  // namespace

std::string FormatInstallRecord(const TInstallRecord& record) {
  std::string text;
  AppendRecordHead(text, record.Target, record.TargetMade, record.Outcome);
  for (const auto& item : record.Items)
    AppendRecordItem(text, item.Kind, item.Made, item.Mode, item.Digest, item.LinkTarget, item.Path);
  return text + "end\n";
}

namespace {

TInstallRecord ParseRecord(TRecordReader::TSource source, const std::string& shownName, const TRecordItemEvent& onItem) {
  TRecordReader reader(std::move(source), shownName);
  if (reader.Next() != kRecordHeader) reader.Fail("not an install record of this version");
  TInstallRecord record;
  record.Target = reader.Text(reader.Value("target"));
  std::string_view made = reader.Value("made");
  if (made != "yes" && made != "no") reader.Fail("\"made\" is neither yes nor no");
  // made is a view into the reader's text, so it is compared here, before the next line is
  // fetched.
  record.TargetMade = made == "yes";
  record.Outcome = std::string(reader.Value("outcome"));
  for (;;) {
    std::string_view line = reader.Next();
    if (line == "end") break;
    TRecordedItem item = ParseItem(reader, line);
    // Items are handed on before the rest of the record has been seen. If a later line is damaged,
    // the exception comes after onItem has already had the earlier items.
    if (onItem)
      onItem(item);
    else
      record.Items.push_back(std::move(item));
  }
  if (!reader.AtEnd()) reader.Fail("something follows the \"end\" line");
  return record;
}

}  // namespace

TInstallRecord ParseInstallRecord(std::string_view text, const std::string& shownName, const TRecordItemEvent& onItem) {
  // The whole text is one piece: the first call appends it, the second reports the end.
  bool given = false;
  return ParseRecord(
      [&](std::string& out) {
        if (given) return false;
        given = true;
        out.append(text);
        return true;
      },
      shownName, onItem);
}

std::string RecordTarget(const std::string& dir) {
  std::string root = TPlacement::RootOf(dir);
  // An empty root stands for the root of the filesystem, so it is named directly and no full path
  // is asked for.
  if (root.empty()) return std::string(1, Separator());
  platform::TErrorCode err = 0;
  std::string full = platform::FullPath(root, err);
  if (full.empty()) throw EBackupError("Cannot tell the full path of \"" + dir + "\". " + platform::ErrorMessage(err));
  return full;
}

TRecordStore::TRecordStore(std::string folder) : FFolder(std::move(folder)) {
  if (!FFolder.empty()) {
    FBase = FFolder;
    // FMade stays empty here, so FBase is the records' folder itself; OpenRecords makes it when it
    // is missing.
    return;
  }
  // A variable that is set but empty counts as not set.
  if (const char* set = std::getenv("ARV_INSTALL_RECORDS"); set && *set) {
    FBase = FFolder = set;
    return;
  }
  FBase = platform::DataDirectory();
  if (FBase.empty()) throw EBackupError("Cannot tell where install records are kept: no home or data folder is set.");
  // Kept as separate names so that OpenRecords can open or make each from the handle of the one
  // above it.
  FMade = {"arv", "installs"};
  FFolder = ChildPath(ChildPath(FBase, FMade[0]), FMade[1]);
}

// The digest of the whole path tells targets apart; the tail only helps people recognise the
// folder. "/opt/My App" gives 16 hex digits, then "-My_App.record". Any change here leaves records
// already saved under names that are no longer looked for.
std::string TRecordStore::FileName(const std::string& target) {
  // Windows takes names that differ only in case for one folder.
  std::string key = kNativePathStyle == TPathStyle::Windows ? CaseKey(target) : target;
  std::string tail;
  std::size_t last = target.find_last_of(kNativePathStyle == TPathStyle::Windows ? "\\/" : "/");
  for (char c : target.substr(last == std::string::npos ? 0 : last + 1)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    // Works on bytes, so a letter of several bytes in UTF-8 becomes several underscores. The tail
    // stops at 40 characters.
    if (tail.size() < 40) tail += plain ? c : '_';
  }
  // The target "/" has an empty tail and gets "root"; ".config" becomes "root.config".
  if (tail.empty() || tail.front() == '.') tail = "root" + tail;
  return DigestOf(key).Hex().substr(0, 16) + "-" + tail + ".record";
}

std::string TRecordStore::PathFor(const std::string& target) const { return ChildPath(FFolder, FileName(target)); }

namespace {

// The records' folder, made when missing and create is set; an empty handle
// when it is missing and create is not.
platform::TFileHandle OpenRecords(const std::string& base, const std::vector<std::string>& below,
                                  const std::string& folder, bool create) {
  platform::TErrorCode err = 0;
  std::string opened = base;
  std::vector<std::string> names = below;
  if (!DirectoryExists(base)) {
    if (!create) return {};
    // The folder's own parents are made as any; the folder itself private.
    std::string folder = TPlacement::RootOf(base);
    std::size_t cut = folder.find_last_of(kNativePathStyle == TPathStyle::Windows ? "\\/" : "/");
    // The missing folder is split so its last component joins the names opened below: "/srv/rec"
    // leaves "rec" to be made inside its parent, and a bare "rec" is made inside ".".
    opened = cut == std::string::npos ? std::string(".") : DirectoryPart(folder);
    names.insert(names.begin(), folder.substr(cut == std::string::npos ? 0 : cut + 1));
    std::string failed;
    if (!ForceDirectories(opened, &failed, &err))
      throw EBackupError("Cannot create the folder \"" + failed + "\" for install records. " + platform::ErrorMessage(err));
  }
  platform::TFileHandle dir = platform::OpenDirectory(opened, err);
  if (!dir) throw EBackupError("Cannot open the folder \"" + opened + "\" for install records. " + platform::ErrorMessage(err));
  for (const auto& name : names) {
    bool made = false;  // asked for, so that a folder made here is made private
    platform::TFileHandle next = platform::OpenSubdirectory(dir, name, create, err, &made);
    // Only a missing folder gives the empty handle, which callers take as "no record". Any other
    // failure throws, even when nothing was to be created.
    if (!next && !create && platform::IsMissingError(err)) return {};
    if (!next) throw EBackupError(Failure("open the folder of", folder, err));
    dir = std::move(next);
  }
  return dir;
}

}  // namespace

std::optional<TInstallRecord> TRecordStore::Load(const std::string& target, const TRecordItemEvent& onItem) const {
  std::string name = FileName(target), shown = PathFor(target);
  platform::TFileHandle dir = OpenRecords(FBase, FMade, FFolder, false);
  if (!dir) return std::nullopt;
  platform::TErrorCode err = 0;
  platform::TFileHandle file = platform::OpenFileIn(dir, name, err);
  if (!file && platform::IsMissingError(err)) return std::nullopt;
  if (!file) throw EBackupError(Failure("read", shown, err));
  // Read a piece at a time: the items are handed on as they come.
  return ParseRecord(
      [&](std::string& out) {
        constexpr std::size_t kPiece = 64 * 1024;
        const std::size_t had = out.size();
        // The buffer may already hold the start of a line, so the piece is read in behind it and
        // the size then cut to what arrived: 100 bytes held and 500 read leave 600. A failed read
        // is cut back to the old size before it throws.
        out.resize(had + kPiece);
        std::int64_t got = platform::ReadFile(file, out.data() + had, kPiece, err);
        out.resize(had + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
        if (got < 0) throw EBackupError(Failure("read", shown, err));
        return got > 0;
      },
      shown, onItem);
}

void TRecordStore::Save(const TInstallRecord& record) const {
  // Goes through the writer so that a save also replaces the earlier record in one rename.
  TRecordWriter writer(*this, record.Target, record.TargetMade, record.Outcome);
  for (const auto& item : record.Items)
    writer.Add(item.Kind, item.Made, item.Mode, item.Digest, item.LinkTarget, item.Path);
  writer.Commit();
}

platform::TFileHandle TRecordStore::OpenFolder(bool create) const { return OpenRecords(FBase, FMade, FFolder, create); }

TRecordWriter::TRecordWriter(const TRecordStore& store, const std::string& target, bool targetMade,
                             const std::string& outcome)
    : FFolder(store.OpenFolder(true)), FName(TRecordStore::FileName(target)), FShown(store.PathFor(target)) {
  // The temporary file lies in the records' folder, so the final rename stays within one folder,
  // and the process number keeps runs going on at the same time apart.
  FTemp = "." + FName + "." + std::to_string(platform::ProcessId()) + ".tmp";
  platform::DeleteIn(FFolder, FTemp);  // an earlier run of this number that was killed
  FFile = platform::CreateNewFileIn(FFolder, FTemp, 0600, FError);
  if (!FFile) throw EBackupError(Failure("write", FShown, FError));
  // Only buffered: a failure to write the head shows up at Commit.
  AppendRecordHead(FBuffer, target, targetMade, outcome);
}

TRecordWriter::~TRecordWriter() {
  if (FCommitted) return;
  // Closed before the delete, since Windows may refuse to delete a file that is still open.
  platform::CloseFile(FFile);
  platform::DeleteIn(FFolder, FTemp);
}

void TRecordWriter::Add(TItemKind kind, bool made, std::uint32_t mode, const TDigest& digest,
                        std::string_view linkTarget, std::string_view path) {
  AppendRecordItem(FBuffer, kind, made, mode, digest, linkTarget, path);
  if (FBuffer.size() >= kFlushAt) Flush();
}

void TRecordWriter::Flush() {
  // The first error is kept and later text is dropped unwritten, so the buffer stays small and Add
  // never reports a failure; Commit does.
  if (!FError) WriteAll(FFile, FBuffer.data(), FBuffer.size(), FError);
  FBuffer.clear();
}

void TRecordWriter::Commit() {
  // Without this line the parser refuses the record, which is how a cut-off file is noticed.
  FBuffer += "end\n";
  Flush();
  platform::TErrorCode err = FError;
  // The data is synced before the rename, so the record's name is not given to content still on
  // its way to the disk. The close runs even after an error, but its own error counts only when
  // there was none before.
  if (!err) err = platform::SyncFile(FFile);
  if (platform::TErrorCode closed = platform::CloseFile(FFile); !err) err = closed;
  // One rename replaces the earlier record, or a link planted at its name, never what a link leads to.
  if (!err) err = platform::RenameIn(FFolder, FTemp, FName);
  if (err) throw EBackupError(Failure("write", FShown, err));
  // Set only after the rename; on any failure above, the destructor still deletes the temporary
  // file.
  FCommitted = true;
  platform::SyncFile(FFolder);  // the rename on the disk too, where the system can sync a folder
}

void TRecordStore::Remove(const std::string& target) const {
  platform::TFileHandle dir = OpenRecords(FBase, FMade, FFolder, false);
  // A missing folder, like a missing record below, counts as removed, so a second call does no
  // harm.
  if (!dir) return;
  platform::TErrorCode err = platform::DeleteIn(dir, FileName(target));
  if (err && !platform::IsMissingError(err)) throw EBackupError(Failure("remove", PathFor(target), err));
}

}  // namespace arv
