/*
 * Lets the user pick a directory by walking a list of parents and subdirectories or by changing
 * drive. The dialog procedure finds its object through the dialog's user data and passes messages
 * to HandleMessage, which turns double clicks, Enter and drive choices into OpenDirectory calls.
 * OpenDirectory checks the path, stores it in FDirectory and has Fill rebuild the controls from
 * it. FListed runs parallel to the directory list, so a selected line leads straight to its path.
 * The answer is kept in FResult, which serves both the modal and the modeless form.
 */
#include "installer/win32/SelectDirectoryDialog.h"

#include <algorithm>
#include <cctype>

#include "base/paths.h"
#include "base/platform.h"
#include "installer/core/SetupTexts.h"
#include "installer/win32/DialogTemplate.h"
#include "installer/win32/Window.h"

namespace arv::win32 {

namespace {

using TControl = TDialogTemplate::TControl;

// The files the list shows: every kind, hidden and system ones too.
constexpr UINT kFileKinds = DDL_READWRITE | DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE;

// Exactly three characters: "c:\" passes, while "c:" and "c:\x" do not.
bool IsDriveRoot(const std::string& path) {
  return path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The cast matters because isalpha is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Paths without a drive letter, such as network paths or an empty string, match nothing, not even
// each other.
bool SameDrive(const std::string& a, const std::string& b) {
  return HasDrive(a) && HasDrive(b) &&
         std::tolower(static_cast<unsigned char>(a[0])) == std::tolower(static_cast<unsigned char>(b[0]));
}

// The current directory of a drive ("c:"), as Windows keeps one per drive.
std::string CurrentDirectoryOf(const std::string& drive) {
  platform::TErrorCode err = 0;
  return platform::FullPath(drive.substr(0, 2), err);
}

std::string CurrentDirectory() {
  platform::TErrorCode err = 0;
  return platform::FullPath(".", err);
}

// The subdirectories of dir, in the order of their names ignoring case.
std::vector<std::wstring> Subdirectories(const std::string& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(platform::Wide(ChildPath(dir, "*")).c_str(), &found);
  // A directory that can't be searched is listed as having no subdirectories.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // The search returns names in whatever order the file system gives them, and the directory list
  // box doesn't sort, so the order is settled here.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  return names;
}

// The order of the Add calls is the tab order. Labels that are not addressed later share the id
// 0xFFFF.
TDialogTemplate Layout() {
  TDialogTemplate t(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, texts::kSelectDirectory, 250,
                    162, 8, L"MS Sans Serif");
  using D = TSelectDirectoryDialog;
  t.Add(TControl::Static, texts::kDirectoryName, SS_LEFT, 6, 6, 238, 9, 0xFFFF);
  t.Add(TControl::Static, "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 6, 16, 238, 9, D::IdPath);
  t.Add(TControl::Static, texts::kDirectories, SS_LEFT, 6, 30, 115, 9, 0xFFFF);
  // No LBS_SORT here, unlike the file list: sorting would break up the chain of parents and the
  // match between line numbers and FListed.
  t.Add(TControl::ListBox, "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 40,
        115, 84, D::IdDirectories);
  t.Add(TControl::Static, texts::kFiles, SS_LEFT, 129, 30, 115, 9, 0xFFFF);
  t.Add(TControl::ListBox, "", LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_DISABLED, 129, 40,
        115, 84, D::IdFiles);
  t.Add(TControl::Static, texts::kDrives, SS_LEFT, 6, 130, 115, 9, 0xFFFF);
  // For a drop-down list the height of 80 includes the opened list, not just the closed box.
  t.Add(TControl::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 6, 140, 115, 80, D::IdDrives);
  t.Add(TControl::Button, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 138, 140, 50, 14, IDOK);
  t.Add(TControl::Button, texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, 194, 140, 50, 14, IDCANCEL);
  return t;
}

}  // namespace

// The drive test looks at d as typed, not at full. So "d:\missing" falls back to the current
// directory of d:, while a relative name that doesn't exist falls back to the process's current
// directory even though its full form has a drive. "c:\" exists but is turned away by the root
// test, and becomes the current directory of c:.
std::string TSelectDirectoryDialog::StartDirectory(const std::string& d) {
  if (d.empty()) return CurrentDirectory();
  platform::TErrorCode err = 0;
  const std::string full = platform::FullPath(d, err);
  if (!full.empty() && !IsDriveRoot(full) && platform::IsDirectory(full)) return full;
  return HasDrive(d) ? CurrentDirectoryOf(d) : CurrentDirectory();
}

TSelectDirectoryDialog::TSelectDirectoryDialog(const std::string& start) : FDirectory(StartDirectory(start)) {}

TSelectDirectoryDialog::~TSelectDirectoryDialog() {
  // Only the modeless window is left to destroy; a modal one is already gone when Execute returns.
  if (FModeless && FDialog) ::DestroyWindow(FDialog);
}

// The result comes from FResult rather than from the dialog call. If the dialog can't be created
// on a new object, FResult is still 0 and the answer is false.
bool TSelectDirectoryDialog::Execute(HWND owner) {
  const TDialogTemplate layout = Layout();
  ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), layout.Get(), owner, &Procedure,
                            reinterpret_cast<LPARAM>(this));
  return Accepted();
}

HWND TSelectDirectoryDialog::Create(HWND owner) {
  const TDialogTemplate layout = Layout();
  // Tells HandleMessage to hide the window on OK or Cancel, as EndDialog is meant for modal
  // dialogs only.
  FModeless = true;
  return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), layout.Get(), owner, &Procedure,
                                      reinterpret_cast<LPARAM>(this));
}

void TSelectDirectoryDialog::Initialise() {
  // DlgDirListComboBox fills the list with the drives as "[-c-]"; given a
  // pattern without a folder it leaves the current directory alone.
  wchar_t pattern[] = L"*.*";
  ::DlgDirListComboBoxW(FDialog, pattern, IdDrives, 0, DDL_DRIVES | DDL_EXCLUSIVE);
  // Has to follow the filling of the drive list, because Fill selects the current drive in it.
  Fill();
}

bool TSelectDirectoryDialog::OpenDirectory(const std::string& path) {
  platform::TErrorCode err = 0;
  std::string full = platform::FullPath(path, err);
  if (full.empty() || !platform::IsDirectory(full)) {
    ::MessageBeep(MB_ICONWARNING);
    return false;
  }
  // Reached only after the checks, so a failed attempt leaves the open directory as it was. Before
  // the window exists just the path is stored, and Initialise shows it later.
  FDirectory = full;
  if (FDialog) Fill();
  return true;
}

// Rebuilds the controls from FDirectory alone, so it can also be called to undo a choice that led
// nowhere.
void TSelectDirectoryDialog::Fill() {
  ::SetDlgItemTextW(FDialog, IdPath, platform::Wide(FDirectory).c_str());

  // The chain of parents from the root of the drive down, then the
  // subdirectories, each level indented below the one before.
  HWND list = ::GetDlgItem(FDialog, IdDirectories);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FListed.clear();
  // The one place that adds lines: the list box and FListed must grow together for
  // OpenSelectedDirectory to find the right path.
  auto add = [&](const std::wstring& label, const std::string& path, std::size_t depth) {
    ::SendMessageW(list, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>((std::wstring(depth * 2, L' ') + label).c_str()));
    FListed.push_back(path);
  };
  std::string at;
  std::size_t depth = 0;
  // For "c:\a\b" the parts are "c:", "a" and "b", giving lines indented by 0, 2 and 4 spaces and
  // leaving depth at 3 for the subdirectories. For "c:\" the part after the backslash is empty and
  // is skipped, so only the root is listed.
  for (std::size_t from = 0; from <= FDirectory.size();) {
    std::size_t to = FDirectory.find('\\', from);
    if (to == std::string::npos) to = FDirectory.size();
    const std::string part = FDirectory.substr(from, to - from);
    if (!part.empty()) {
      // The root keeps its backslash, since "c:" alone would mean the drive's current directory.
      at = at.empty() ? part + "\\" : ChildPath(at, part);
      add(platform::Wide(depth == 0 ? at : part), at, depth);
      ++depth;
    }
    from = to + 1;
  }
  ::SendMessageW(list, LB_SETCURSEL, FListed.empty() ? 0 : FListed.size() - 1, 0);
  // Added after the selection is set, while the open directory is still the last line.
  for (const std::wstring& name : Subdirectories(FDirectory))
    add(name, ChildPath(FDirectory, platform::Utf8(name)), depth);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);

  // LB_DIR is DlgDirList's own message without its change of the current directory.
  HWND files = ::GetDlgItem(FDialog, IdFiles);
  ::SendMessageW(files, LB_RESETCONTENT, 0, 0);
  ::SendMessageW(files, LB_DIR, kFileKinds, reinterpret_cast<LPARAM>(platform::Wide(ChildPath(FDirectory, "*.*")).c_str()));

  // Builds the drive list's own notation: "C:\x" gives "[-c-]".
  const std::wstring drive = L"[-" + std::wstring(1, static_cast<wchar_t>(std::tolower(FDirectory[0]))) + L"-]";
  ::SendDlgItemMessageW(FDialog, IdDrives, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(drive.c_str()));
}

void TSelectDirectoryDialog::OpenSelectedDirectory() {
  const LRESULT line = ::SendDlgItemMessageW(FDialog, IdDirectories, LB_GETCURSEL, 0, 0);
  // With nothing selected the list box answers LB_ERR, which is negative, so the sign is tested
  // before the cast to an unsigned type.
  if (line >= 0 && static_cast<std::size_t>(line) < FListed.size()) OpenDirectory(FListed[line]);
}

void TSelectDirectoryDialog::OpenSelectedDrive() {
  wchar_t drive[8] = {};
  ::DlgDirSelectComboBoxExW(FDialog, drive, 8, IdDrives);  // "[-c-]" gives "c:"
  const std::string picked = platform::Utf8(drive);
  // Choosing the drive already open doesn't jump to that drive's current directory. After a
  // successful change OpenDirectory has called Fill itself; the call below covers the other two
  // cases.
  if (SameDrive(picked, FDirectory) || !OpenDirectory(CurrentDirectoryOf(picked)))
    Fill();  // the drive open before stays selected
}

INT_PTR CALLBACK TSelectDirectoryDialog::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<TSelectDirectoryDialog*>(lParam);
    self->FDialog = dialog;
    ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  }
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when the user data is still null;
  // they get the default handling.
  auto* self = reinterpret_cast<TSelectDirectoryDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR TSelectDirectoryDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Initialise();
      // TRUE lets Windows put the focus on the first control that takes it.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Enter on a directory opens it; only elsewhere does it press OK.
          if (::GetFocus() == ::GetDlgItem(FDialog, IdDirectories)) {
            OpenSelectedDirectory();
            return TRUE;
          }
          [[fallthrough]];
        case IDCANCEL:
          // Stored for both kinds of dialog, because Accepted reads it after the window is hidden
          // or gone.
          FResult = LOWORD(wParam);
          if (FModeless) ::ShowWindow(FDialog, SW_HIDE);
          else ::EndDialog(FDialog, FResult);
          return TRUE;
        case IdDirectories:
          if (HIWORD(wParam) == LBN_DBLCLK) OpenSelectedDirectory();
          return TRUE;
        case IdDrives:
          // Fill's own CB_SELECTSTRING sends no notification, so refilling doesn't lead back here.
          if (HIWORD(wParam) == CBN_SELENDOK) OpenSelectedDrive();
          return TRUE;
      }
      break;
  }
  return FALSE;
}

bool SelectDirectory(std::string& dir, HWND owner) {
  TSelectDirectoryDialog dialog(dir);
  // On Cancel the caller's dir stays untouched.
  if (!dialog.Execute(owner)) return false;
  dir = dialog.Directory();
  return true;
}

}  // namespace arv::win32
