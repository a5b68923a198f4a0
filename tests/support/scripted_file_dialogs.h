#pragma once

#include <QStringList>

#include "uis/file_dialogs.h"

// File dialogs that answer from a script instead of asking a person. Each call takes the next
// answer (a path, or "" for a cancelled dialog) and records what it was asked.
class ScriptedFileDialogs : public FileDialogs {
 public:
  struct Request {
    bool save = false;
    QString title;
    QString extension;
    QString suggestedName;
  };

  // Installs a fresh scripted instance for the program and returns it.
  static ScriptedFileDialogs& install(QStringList answers = {});

  QStringList answers;
  QList<Request> requests;
  // How long the "user" takes to answer; 0 answers at once.
  int answerDelayMs = 0;

  QCoro::Task<QString> openFile(QWidget* parent, const QString& title,
                                const QString& extension) override;
  QCoro::Task<QString> saveFile(QWidget* parent, const QString& title, const QString& extension,
                                const QString& suggestedName) override;
  QCoro::Task<QString> chooseFolder(QWidget* parent, const QString& title) override;

 private:
  QCoro::Task<QString> next();
};
