// The manifest: what our writer stores in the file-ID list entry (FILE:LIST),
// so that our readers can rebuild the packed tree exactly. The format gives
// the content of that entry to the writer; every other reader passes over it.
//
// The text is UTF-8, one item a line, each line ended by a line feed:
//
//   arv-manifest 2
//   KIND <tab> MODE <tab> STAMP <tab> SIZE <tab> DIGEST <tab> TARGET <tab> TIME <tab> PATH
//   ...
//   end <tab> DIGEST-OF-EVERYTHING-ABOVE
//
// Version 1, which earlier writers made and every reader still installs, has
// no TIME field: its items get the stamp's time.
//
//   KIND    "file", "dir", "link" or "hard" (version 2): a hard link, a
//           further name of the file listed earlier at TARGET, whose entry
//           holds the content once for every name of it
//   MODE    the permission bits, four octal digits ("0755")
//   STAMP   the packed MS-DOS date and time, eight upper-case hexadecimal
//           digits, as in the file's entry
//   SIZE    bytes of content in decimal (0 for a directory or link)
//   DIGEST  a file's XXH3-128 in 32 lower-case hexadecimal digits; "-" otherwise
//   TARGET  a link's target as stored in the link; for a hard link the PATH
//           of the file it is a name of; "-" otherwise
//   TIME    (version 2) the exact modification time in UTC: seconds since
//           1970 in decimal (negative before), a dot and nine digits of
//           nanoseconds, "1700000001.123456789"; "-" when unknown. The
//           stamp, in local time and to two seconds, stays what the restore
//           modes compare; TIME is what the restored item gets, whatever
//           the time zones of the packer and the customer.
//   PATH    the item's path below the packed root, components joined by "/"
//
// Items stand in archive order: the files in the order of their entries, each
// directory before what it holds. A hard link has no entry: its MODE, STAMP,
// SIZE, DIGEST and TIME are its file's, which stands before it. Version 2
// was written without hard links at first, and a reader of that time refuses
// the word "hard" as a damaged manifest rather than install less than listed.
// TARGET and PATH are escaped: "\\" for a backslash, "\t", "\n" and "\r"
// for tab, line feed and carriage return, and "\xHH" for any other control
// character and for each byte that is not part of valid UTF-8, so that any
// name a Linux file system holds survives exactly. The last line's digest
// covers every byte before it and catches damage to the manifest itself,
// even in a stored block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest.h"
#include "manifest_items.h"
#include "platform.h"

namespace arv {

inline constexpr std::string_view kManifestHeader = "arv-manifest ";
// No tree a packer can walk by path has longer paths or link targets; a
// manifest that lists them is made to cost its reader (thousands of nested
// folders in a few kilobytes of archive), and is refused as damaged.
inline constexpr std::size_t kLongestManifestPath = 4096;
// The version written; every version from 1 up to it is read.
inline constexpr int kManifestVersion = 2;

// An item as a writer gives it; a reader gets a TManifest.
struct TManifestItem {
  TItemKind Kind = TItemKind::File;
  std::uint32_t Mode = 0;  // 07777 at most
  std::int32_t Stamp = 0;
  std::int64_t Size = 0;
  TDigest Digest;          // files and hard links
  std::string LinkTarget;  // links; for a hard link the Path of its file
  std::string Path;        // relative, "/" between components
  // The exact modification time; nothing in a version-1 manifest.
  std::optional<platform::TFileTime> Time = std::nullopt;
};

// The manifest text, of the given version (an earlier one leaves out what it cannot say).
std::string FormatManifest(const std::vector<TManifestItem>& items, int version = kManifestVersion);

// The same text made an item at a time, for a writer that never holds every
// item at once: Add each in order, then Finish for the whole text.
class TManifestText {
 public:
  // reserve: the bytes the text is expected to take, so that it is not grown by copying.
  explicit TManifestText(int version = kManifestVersion, std::size_t reserve = 0);
  void Add(const TManifestItem& item);
  // The text added since the last call, taken out: a long manifest is passed
  // on in pieces rather than held whole. Finish() gives what follows it.
  std::string TakeText();
  // The bytes of text TakeText would take now.
  std::size_t Pending() const { return FText.size(); }
  // The text (what TakeText did not take) with its end line; nothing may be added after it.
  std::string Finish();

 private:
  int FVersion;
  std::string FText;
  THasher FTaken;  // of what TakeText took
};

// Whether items of a kind carry a size and digest (files and hard links),
// and a target (links and hard links).
inline bool HasContent(TItemKind kind) { return kind == TItemKind::File || kind == TItemKind::HardLink; }
inline bool HasTarget(TItemKind kind) { return kind == TItemKind::Link || kind == TItemKind::HardLink; }

// "file", "dir", "link" or "hard", as the manifest names a kind.
const char* KindWord(TItemKind kind);

// A path or link target as the manifest writes it, escaped: one line of valid
// UTF-8 whatever the name holds, fit to be shown.
std::string EscapeManifestText(std::string_view text);
// The text EscapeManifestText made, back in out; what is wrong with it
// ("a bad escape") when it is not such a text, nullptr when it is.
const char* UnescapeManifestText(std::string_view text, std::string& out);
// Whether path is one below a root that cannot leave it: no empty, "." or
// ".." component, no leading "/", no zero byte.
bool IsRelativeInside(std::string_view path);

// Whether a text whose beginning is prefix is a manifest of ours: it is when
// its first line is "arv-manifest " and a version number (of any version:
// a later one is ours too, and refused as such). Anything else is no manifest,
// and a reader passes it over. Undecided while prefix is too short to tell.
enum class TManifestOpening { Ours, NotOurs, Undecided };
TManifestOpening ManifestOpening(std::string_view prefix);

// Reads a manifest text as it comes, piece by piece, holding no more of it
// than the line being read and the one before (the last line is the digest,
// known to be the last only at the end). Whatever is damaged is raised by
// Finish, the digest's verdict before a damaged line's.
class TManifestParser {
 public:
  TManifestParser();
  ~TManifestParser();
  TManifestParser(const TManifestParser&) = delete;
  TManifestParser& operator=(const TManifestParser&) = delete;

  void Add(std::string_view text);
  // ManifestOpening of what was added so far.
  TManifestOpening Opening() const { return FOpening; }
  // The items; nothing when the text is not a manifest (an earlier writer's
  // file-ID list, or none at all: ManifestOpening). Throws EArchiveError,
  // saying what is wrong, for a manifest that is damaged, of a later version,
  // or whose paths would leave the packed root or repeat, or with a hard link
  // that names no file listed before it.
  std::optional<TManifest> Finish();

 private:
  void Line(std::string_view line);
  void Item(std::string_view line);

  TManifestOpening FOpening = TManifestOpening::Undecided;
  std::string FPartial;  // the text after the last line feed
  std::string FLast;     // the last whole line
  bool FHasLast = false;
  bool FHeaderRead = false;
  int FVersion = 0;
  std::string FVersionText;
  std::size_t FLine = 1;  // FLast's number
  THasher FHasher;        // of every line before FLast
  std::string FFault;     // the first damaged line's failure
  TManifest FItems;
  std::string FPath, FTarget;  // unescaped, used again for every line
};

// A whole manifest text: TManifestParser's Finish.
std::optional<TManifest> ParseManifest(std::string_view text);

}  // namespace arv
