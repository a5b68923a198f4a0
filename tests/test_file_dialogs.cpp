// The contract of the file dialogs' seam, driven on the real part: Qt's own file dialog, answered
// with keys as a person would. The scripted stand-in that the other tests use must behave the same.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "support/test_support.h"
#include "uis/file_dialogs.h"

class TestFileDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window_;
  QTemporaryDir folder_;

  QFileDialog* openDialog() const {
    QFileDialog* dialog = nullptr;
    test_support::waitUntil([&] {
      dialog = window_->findChild<QFileDialog*>();
      return dialog && dialog->isVisible();
    });
    return dialog;
  }

  // In the folder of the test, types `name` over the dialog's file name and presses Enter, as a
  // person does.
  void typeAndEnter(QFileDialog* dialog, const QString& name) const {
    dialog->setDirectory(folder_.path());
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, name);
    // The completion list that typing may open takes the next key: a person dismisses it first.
    if (QApplication::activePopupWidget()) {
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }
    QCOMPARE(field->text(), name);
    QTest::keyClick(field, Qt::Key_Return);
  }

  // Starts `task`, lets `answer` act on the dialog it opens, and returns what the task returned.
  QString ask(QCoro::Task<QString> task, const std::function<void(QFileDialog*)>& answer) {
    sync_wait::Started<QString> outcome(std::move(task));
    QFileDialog* dialog = openDialog();
    if (!dialog) {
      return QStringLiteral("<no dialog>");
    }
    answer(dialog);
    if (!test_support::waitUntil([&] { return outcome.done; })) {
      // Left open, it would stand in the way of the next case.
      if (QPointer<QFileDialog> open = window_->findChild<QFileDialog*>()) {
        open->reject();
      }
      test_support::waitUntil([&] { return outcome.done; });
      return QStringLiteral("<never returned>");
    }
    if (outcome.error) {
      return QStringLiteral("<failed>");
    }
    // The dialog goes once it has answered.
    test_support::waitUntil([&] { return !window_->findChild<QFileDialog*>(); });
    return window_->findChild<QFileDialog*>() ? QStringLiteral("<dialog left>") : *outcome.result;
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    QVERIFY(folder_.isValid());
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    window_->show();
    QFile existing(folder_.filePath(QStringLiteral("existing.json")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
  }

  void saveTakesTheTypedPath() {
    const QString typed = folder_.filePath(QStringLiteral("backup.json"));
    const QString path =
        ask(FileDialogs::instance().saveFile(window_.get(), QStringLiteral("Save"),
                                             QStringLiteral("json"), QStringLiteral("SN-1.json")),
            [&](QFileDialog* dialog) { typeAndEnter(dialog, QStringLiteral("backup.json")); });
    QCOMPARE(QFileInfo(path).absoluteFilePath(), QFileInfo(typed).absoluteFilePath());
  }

  void openTakesAnExistingFile() {
    const QString path =
        ask(FileDialogs::instance().openFile(window_.get(), QStringLiteral("Open"),
                                             QStringLiteral("json")),
            [&](QFileDialog* dialog) { typeAndEnter(dialog, QStringLiteral("existing.json")); });
    QCOMPARE(QFileInfo(path).canonicalFilePath(),
             QFileInfo(folder_.filePath(QStringLiteral("existing.json"))).canonicalFilePath());
  }

  void chooseFolderTakesTheFolder() {
    QVERIFY(QDir(folder_.path()).mkpath(QStringLiteral("backups")));
    const QString typed = folder_.filePath(QStringLiteral("backups"));
    const QString path =
        ask(FileDialogs::instance().chooseFolder(window_.get(), QStringLiteral("Folder")),
            [&](QFileDialog* dialog) { typeAndEnter(dialog, QStringLiteral("backups")); });
    QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(typed).canonicalFilePath());
  }

  void cancelReturnsNothing() {
    const QString path =
        ask(FileDialogs::instance().saveFile(window_.get(), QStringLiteral("Save"),
                                             QStringLiteral("csv"), QStringLiteral("list.csv")),
            [](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QCOMPARE(path, QString());
  }

  // A parent that closes under an open dialog takes the dialog along: the wait ends, cancelled.
  void parentClosedReturnsNothing() {
    auto* parent = new QWidget(window_.get(), Qt::Window);
    parent->show();
    sync_wait::Started<QString> outcome(
        FileDialogs::instance().openFile(parent, QStringLiteral("Open"), {}));
    QVERIFY(test_support::waitUntil([&] { return parent->findChild<QFileDialog*>(); }));
    delete parent;
    QVERIFY(test_support::waitUntil([&] { return outcome.done; }));
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.result.value_or(QStringLiteral("<none>")), QString());
  }
};

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
