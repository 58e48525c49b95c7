/*
 * Lets the user pick a directory by walking the file system. The constructor, a double click,
 * Enter in the directory list and a choice of drive all lead to OpenDirectory, which sets
 * FDirectory and refills the path label, both lists and the drive box from it. Each directory row
 * carries its full path as item data, so opening a row does not depend on its indented label.
 * SelectDirectory runs the dialog and hands back FDirectory only on OK.
 */
#include "installer/qt/SelectDirectoryDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>

#include "base/paths.h"

namespace arv {

namespace {
constexpr int kPathRole = Qt::UserRole;

// Makes path absolute against the current directory and drops ".", ".." and surplus slashes
// without resolving symbolic links: /usr/../opt/ becomes /opt.
QString Clean(const QString& path) {
  QString p = QDir::cleanPath(QDir(path).absolutePath());
  return p.isEmpty() ? QStringLiteral("/") : p;
}
}  // namespace

QString TSelectDirectoryDialog::StartDirectory(const QString& d) {
  if (d.isEmpty()) return Clean(QDir::currentPath());
  // Home and drive prefixes are rewritten first, since QFileInfo would take them literally.
  QString native = QString::fromStdString(NativePath(ExpandHome(d.toStdString())));
  QFileInfo info(native);
  if (Clean(native) == "/" || !info.isDir()) return Clean(QDir::currentPath());
  return Clean(native);
}

TSelectDirectoryDialog::TSelectDirectoryDialog(const QString& start, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select Directory"));
  setModal(true);
  auto* grid = new QGridLayout(this);

  auto* nameLabel = new QLabel(QStringLiteral("Directory &Name:"), this);
  DirectoryName = new QLabel(this);
  DirectoryName->setTextFormat(Qt::PlainText);
  DirectoryName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* dirsLabel = new QLabel(QStringLiteral("&Directories:"), this);
  Directories = new QListWidget(this);
  auto* filesLabel = new QLabel(QStringLiteral("&Files: (*.*)"), this);
  Files = new QListWidget(this);
  Files->setEnabled(false);  // shown for information only, greyed
  auto* drivesLabel = new QLabel(QStringLiteral("D&rives:"), this);
  Drives = new QComboBox(this);
  OkButton = new QPushButton(QStringLiteral("OK"), this);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  OkButton->setDefault(true);

  // Both mnemonics, Alt+N and Alt+D, lead to the directory list.
  nameLabel->setBuddy(Directories);
  dirsLabel->setBuddy(Directories);
  filesLabel->setBuddy(Files);
  drivesLabel->setBuddy(Drives);

  grid->addWidget(nameLabel, 0, 0, 1, 2);
  grid->addWidget(DirectoryName, 1, 0, 1, 2);
  grid->addWidget(dirsLabel, 2, 0);
  grid->addWidget(filesLabel, 2, 1);
  grid->addWidget(Directories, 3, 0);
  grid->addWidget(Files, 3, 1);
  grid->addWidget(drivesLabel, 4, 0);
  grid->addWidget(Drives, 5, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  grid->addLayout(buttons, 5, 1);

  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady()) Drives->addItem(volume.rootPath());

  // Lets eventFilter see Enter before the list or the default button does.
  Directories->installEventFilter(this);
  connect(Directories, &QListWidget::itemDoubleClicked, this, &TSelectDirectoryDialog::OpenItem);
  // The activated signal comes only from the user's choice, so the setCurrentIndex in
  // OpenDirectory does not send the dialog on to the drive's root.
  connect(Drives, &QComboBox::activated, this, [this](int index) { OpenDirectory(Drives->itemText(index)); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  resize(480, 360);
  OpenDirectory(StartDirectory(start));
}

void TSelectDirectoryDialog::OpenDirectory(const QString& path) {
  FDirectory = Clean(path);
  DirectoryName->setText(FDirectory);
  Directories->clear();
  Files->clear();

  // The chain of parents from the root down, then the subdirectories, indented below.
  QStringList parts = FDirectory.split('/', Qt::SkipEmptyParts);
  QString at = QStringLiteral("/");
  auto addDir = [this](const QString& label, const QString& target, int depth) {
    auto* item = new QListWidgetItem(QString(depth * 2, ' ') + label, Directories);
    item->setData(kPathRole, target);
  };
  // For /usr/local the rows are "/", "usr" and "local", indented by 0, 2 and 4 blanks, with
  // targets /, /usr and /usr/local; subdirectories follow at depth 3.
  addDir(QStringLiteral("/"), at, 0);
  for (int i = 0; i < parts.size(); ++i) {
    at = at == "/" ? "/" + parts[i] : at + "/" + parts[i];
    addDir(parts[i], at, i + 1);
  }
  // Done before the subdirectories are added, while the last row is still the open directory.
  Directories->setCurrentRow(Directories->count() - 1);
  QDir dir(FDirectory);
  for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    addDir(sub.fileName(), sub.absoluteFilePath(), static_cast<int>(parts.size()) + 1);
  for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) Files->addItem(file);

  QStorageInfo volume(FDirectory);
  // Selects the volume that holds the directory; when its root is not listed, the box keeps its
  // current choice.
  int index = Drives->findText(volume.rootPath());
  if (index >= 0) Drives->setCurrentIndex(index);
}

void TSelectDirectoryDialog::OpenItem(QListWidgetItem* item) {
  // The path is copied out of the item first, because OpenDirectory clears the list and so deletes
  // the item.
  if (item) OpenDirectory(item->data(kPathRole).toString());
}

bool TSelectDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a directory opens it; only elsewhere does it press OK.
  if (watched == Directories && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OpenItem(Directories->currentItem());
      // Swallows the key so that it does not go on to press the default button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool SelectDirectory(QString& dir, QWidget* parent) {
  TSelectDirectoryDialog dialog(dir, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  dir = dialog.Directory();
  return true;
}

}  // namespace arv
