// The texts of the installer's windows and boxes, shared by every front end.
#pragma once

namespace arv::texts {

// The main window.
inline constexpr const char* kDesignCaption = "Title*";
inline constexpr const char* kIntro =
    "This program will attempt to create the following directory on your drive and set up";
inline constexpr const char* kChooseDirectory =
    "If you want to install it in a different directory and/or drive, type or select the path below.";
inline constexpr const char* kFullInstall = "&Full Install";
inline constexpr const char* kExitInstall = "E&xit Install";
inline constexpr const char* kBrowse = "...";

// The background window.
inline constexpr const char* kBackgroundCaption = "Form2";
inline constexpr const char* kBackgroundTitle = "Setup";

// The progress window.
inline constexpr const char* kExtracting = "Extracting...";
inline constexpr const char* kFile = "File:";
inline constexpr const char* kNoFileYet = "*";
inline constexpr const char* kCompleted = "Completed:";
inline constexpr const char* kPanelCaption = "Panel1";
inline constexpr const char* kCancel = "Cancel";

// The directory dialog.
inline constexpr const char* kSelectDirectory = "Select Directory";
inline constexpr const char* kDirectoryName = "Directory &Name:";
inline constexpr const char* kDirectories = "&Directories:";
inline constexpr const char* kFiles = "&Files: (*.*)";
inline constexpr const char* kDrives = "D&rives:";

// How an install run ends.
inline constexpr const char* kSetupCompleted = "Setup Completed!";
inline constexpr const char* kCancelled =
    "The installation was cancelled before its end. Some files were not installed.";
// %s: the archive's path.
inline constexpr const char* kArchiveMissing =
    "The installation archive \"%s\" was not found. Nothing was installed.";
// %s: what the manifest's part of the run could not finish.
inline constexpr const char* kNotComplete = "Every file was installed, but the installation is not complete: %s";
// %s: the directory as typed.
inline constexpr const char* kReadOnly =
    "The directory \"%s\" is on a read-only filesystem: nothing can be installed there. Choose another "
    "directory.";
// Follows the free-space shortage's own message.
inline constexpr const char* kMakeRoom = " Choose another directory, or make room.";

}  // namespace arv::texts
