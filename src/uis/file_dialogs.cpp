#include "uis/file_dialogs.h"

#include <qcoro/qcorosignal.h>

#include <QFileDialog>
#include <QPointer>

namespace {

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
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
      co_return QString();
    }
    co_return dialog->selectedFiles().constFirst();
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
