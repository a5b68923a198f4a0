#include "support/scripted_file_dialogs.h"

ScriptedFileDialogs& ScriptedFileDialogs::install(QStringList answers) {
  auto dialogs = std::make_unique<ScriptedFileDialogs>();
  dialogs->answers = std::move(answers);
  ScriptedFileDialogs& result = *dialogs;
  FileDialogs::setInstance(std::move(dialogs));
  return result;
}

QString ScriptedFileDialogs::next() {
  return answers.isEmpty() ? QString() : answers.takeFirst();
}

QCoro::Task<QString> ScriptedFileDialogs::openFile(QWidget*, const QString& title) {
  requests.append({false, title, {}});
  co_return next();
}

QCoro::Task<QString> ScriptedFileDialogs::saveFile(QWidget*, const QString& title,
                                                   const QString& suggestedName) {
  requests.append({true, title, suggestedName});
  co_return next();
}
