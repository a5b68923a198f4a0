#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

class QWidget;

// The file open and save dialogs, behind one seam so that tests can script the user's answers.
// An empty path means the user cancelled.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // `extension` filters the files offered ("ini", "json"); empty offers every file.
  virtual QCoro::Task<QString> openFile(QWidget* parent, const QString& title,
                                        const QString& extension) = 0;
  virtual QCoro::Task<QString> saveFile(QWidget* parent, const QString& title,
                                        const QString& extension, const QString& suggestedName) = 0;
  // An existing folder.
  virtual QCoro::Task<QString> chooseFolder(QWidget* parent, const QString& title) = 0;

  static FileDialogs& instance();
  // Replaces the dialogs (tests); the system's dialogs are used until then.
  static void setInstance(std::unique_ptr<FileDialogs> dialogs);
};

// The name a chosen save path is written under: one whose file name has no "." at all gets
// ".<extension>"; a dot in a folder's name does not count.
QString withExtension(const QString& path, const QString& extension);
