// The directory-selection dialog behind the main window's "..." button.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace arv {

class TSelectDirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  // Opens at StartDirectory(start).
  explicit TSelectDirectoryDialog(const QString& start, QWidget* parent = nullptr);

  // Where the dialog opens for the text d of the directory box: d made
  // absolute when it names an existing directory; the current directory when
  // d is empty, names no directory, or is the root (the design text "/").
  // A drive prefix "X:\" in d stands for the root, a leading "~" for the
  // home directory.
  static QString StartDirectory(const QString& d);

  // The directory open now, without a trailing "/" except for the root.
  QString Directory() const { return FDirectory; }
  void OpenDirectory(const QString& path);

  QLabel* DirectoryName;      // the open directory's full path
  QListWidget* Directories;   // its parents, then its subdirectories
  QListWidget* Files;         // its files, greyed, for information
  QComboBox* Drives;          // the mounted filesystems
  QPushButton* OkButton;
  QPushButton* CancelButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenItem(QListWidgetItem* item);
  QString FDirectory;
};

// Button3Click's dialog: true and dir replaced when the user leaves with OK.
bool SelectDirectory(QString& dir, QWidget* parent);

}  // namespace arv
