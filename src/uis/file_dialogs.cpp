#include "uis/file_dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <coroutine>

namespace {

// The answer of an open dialog: its result when it finishes, or Rejected when it is destroyed
// unanswered (its parent closed). The waiting coroutine resumes on a later turn of the event loop,
// never inside the dialog's own signal. QCoro's signal awaiter does not serve here: it resumes
// through a queued call bound to the dialog, which the dialog's deletion drops for good.
class DialogAnswer {
 public:
  explicit DialogAnswer(QDialog* dialog) : dialog_(dialog) {}

  bool await_ready() const noexcept { return dialog_.isNull(); }
  void await_suspend(std::coroutine_handle<> waiter) {
    waiter_ = waiter;
    QObject::connect(dialog_, &QDialog::finished, context_.get(),
                     [this](int result) { answer(result); });
    QObject::connect(dialog_, &QObject::destroyed, context_.get(),
                     [this] { answer(QDialog::Rejected); });
  }
  int await_resume() const noexcept { return result_; }

 private:
  void answer(int result) {
    if (answered_) {
      return;
    }
    answered_ = true;
    result_ = result;
    QMetaObject::invokeMethod(
        context_.get(), [this] { waiter_.resume(); }, Qt::QueuedConnection);
  }

  QPointer<QDialog> dialog_;
  // Ends the connections and a pending resumption with the waiting frame.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
  std::coroutine_handle<> waiter_;
  bool answered_ = false;
  int result_ = QDialog::Rejected;
};

// The system's dialogs, opened window-modal without a nested event loop.
class SystemFileDialogs : public FileDialogs {
 public:
  QCoro::Task<QString> openFile(QWidget* parent, const QString& title,
                                const QString& extension) override {
    auto* dialog = new QFileDialog(parent, title);
    setFilter(*dialog, extension);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await run(dialog);
  }

  QCoro::Task<QString> saveFile(QWidget* parent, const QString& title, const QString& extension,
                                const QString& suggestedName) override {
    auto* dialog = new QFileDialog(parent, title);
    setFilter(*dialog, extension);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    co_return co_await run(dialog);
  }

  QCoro::Task<QString> chooseFolder(QWidget* parent, const QString& title) override {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await run(dialog);
  }

 private:
  static void setFilter(QFileDialog& dialog, const QString& extension) {
    if (!extension.isEmpty()) {
      dialog.setNameFilter(QStringLiteral("*.") + extension);
    }
  }

  static QCoro::Task<QString> run(QFileDialog* dialog) {
    // The dialog is ours until its answer is read; a parent that closes first takes it along.
    const QPointer<QFileDialog> guard(dialog);
    const auto release = qScopeGuard([&guard] {
      if (guard) {
        guard->deleteLater();
      }
    });
    dialog->open();
    const int result = co_await DialogAnswer(dialog);
    if (!guard || result != QDialog::Accepted || guard->selectedFiles().isEmpty()) {
      co_return QString();
    }
    co_return guard->selectedFiles().constFirst();
  }
};

std::unique_ptr<FileDialogs>& current() {
  static std::unique_ptr<FileDialogs> dialogs = std::make_unique<SystemFileDialogs>();
  return dialogs;
}

}  // namespace

FileDialogs& FileDialogs::instance() {
  return *current();
}

void FileDialogs::setInstance(std::unique_ptr<FileDialogs> dialogs) {
  current() = std::move(dialogs);
}

QString withExtension(const QString& path, const QString& extension) {
  const QString fileName = path.section(QLatin1Char('/'), -1);
  return fileName.contains(QLatin1Char('.')) ? path : path + QLatin1Char('.') + extension;
}
