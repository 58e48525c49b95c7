// The directory-selection dialog behind the main window's "..." button: the
// open directory's path, the chain of its parents and its subdirectories,
// its files greyed for information, and the drives.
#pragma once

#include <string>
#include <vector>

#include "installer/win32/Win32.h"

namespace arv::win32 {

class TSelectDirectoryDialog {
 public:
  enum : int { IdPath = 101, IdDirectories = 102, IdFiles = 103, IdDrives = 104 };

  // Opens at StartDirectory(start).
  explicit TSelectDirectoryDialog(const std::string& start);

  // Where the dialog opens for the text d of the directory box: d made
  // absolute when it names an existing directory; the current directory of
  // d's drive when d names no existing directory or is the root of a drive
  // (the design text "c:\"); the process's current directory when d is empty.
  static std::string StartDirectory(const std::string& d);

  // Runs the dialog modally over owner: true when the user leaves it with OK.
  bool Execute(HWND owner);
  // The dialog without its own message loop, for a caller that runs one
  // (tests look at it this way); destroyed with the object.
  HWND Create(HWND owner);
  ~TSelectDirectoryDialog();

  // The directory open now: a full path, without a trailing "\" except for
  // the root of a drive.
  const std::string& Directory() const { return FDirectory; }
  // False, with a beep, when path names no directory that can be opened.
  bool OpenDirectory(const std::string& path);
  // Whether the user left the dialog with OK.
  bool Accepted() const { return FResult == IDOK; }
  HWND Handle() const { return FDialog; }

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Initialise();
  void OpenSelectedDirectory();
  void OpenSelectedDrive();
  void Fill();

  std::string FDirectory;
  std::vector<std::string> FListed;  // the path of each line of the directory list
  HWND FDialog = nullptr;
  bool FModeless = false;
  int FResult = 0;
};

// Button3Click's dialog: true, with dir replaced by the directory chosen,
// when the user leaves it with OK.
bool SelectDirectory(std::string& dir, HWND owner);

}  // namespace arv::win32
