/*
 * Stands in for the file dialogs: each call notes its request, then takes its answer from the
 * front of one queue shared by all three kinds of dialog.
 */
#include "support/scripted_file_dialogs.h"

#include <QCoroTimer>

ScriptedFileDialogs& ScriptedFileDialogs::install(QStringList answers) {
  auto dialogs = std::make_unique<ScriptedFileDialogs>();
  dialogs->answers = std::move(answers);
  // Taken before the move, after which `dialogs` no longer owns the object.
  ScriptedFileDialogs& result = *dialogs;
  FileDialogs::setInstance(std::move(dialogs));
  return result;
}

QCoro::Task<QString> ScriptedFileDialogs::next() {
  if (answerDelayMs > 0) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(answerDelayMs));
  }
  // With one answer queued, the first call gets it and the second gets an empty text, as if
  // cancelled.
  co_return answers.isEmpty() ? QString() : answers.takeFirst();
}

QCoro::Task<QString> ScriptedFileDialogs::openFile(QWidget*, const QString& title,
                                                   const QString& extension) {
  // Recorded before the delay, so a test can see the request while the answer is pending.
  requests.append({false, title, extension, {}});
  co_return co_await next();
}

QCoro::Task<QString> ScriptedFileDialogs::saveFile(QWidget*, const QString& title,
                                                   const QString& extension,
                                                   const QString& suggestedName) {
  requests.append({true, title, extension, suggestedName});
  co_return co_await next();
}

QCoro::Task<QString> ScriptedFileDialogs::chooseFolder(QWidget*, const QString& title) {
  requests.append({false, title, {}, {}});
  co_return co_await next();
}
