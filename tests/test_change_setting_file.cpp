/*
 * Runs the settings-file conversion dialog from its first click to its last step, with scripted
 * answers in place of the open and save dialogs and real files in one temporary folder. convert()
 * plays a run and returns the name of the step it ended in; the tests then compare that step and
 * the bytes on disk, decrypting through the model rather than through a second dialog. The folder
 * lasts as long as the test object, so files of one test are still there for the next, while the
 * window is new and the application state is reset before each test.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/app_states.h"
#include "support/scripted_file_dialogs.h"
#include "support/test_support.h"
#include "uis/change_setting_file.h"

using test_support::find;
using test_support::text;

namespace {

// Spacing and member order are the user's: encryption must keep them byte for byte.
const QByteArray registrationJson = QByteArray(
    "{\n  \"device\": {\"admin_pass\": \"adm1n\", \"serial_num\": \"SN-1\",\n"
    "    \"user\": \"elvaro\", \"pass\": \"p\\u00e4ss\"},\n  \"zeta\": 1, \"alpha\": "
    "\"カメラ\"\n}\n");

// A file that cannot be opened gives a marker text, so a failed comparison shows a missing file
// apart from an empty one.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed QVERIFY returns from this helper only; the test is marked as failed but its caller runs
// on. The file is closed when it leaves scope, so the bytes are on disk before a dialog reads
// them.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

}  // namespace

class TestChangeSettingFile : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window_;
  QTemporaryDir folder_;

  QString path(const QString& name) const { return folder_.filePath(name); }

  // Runs one conversion with the scripted answers and returns the step it ends in.
  QString convert(bool encode, QStringList answers, ScriptedFileDialogs** used = nullptr) {
    // The answers must be installed before the dialog is opened. The first one goes to the request
    // for the input, the second to the request for the output.
    ScriptedFileDialogs& dialogs = ScriptedFileDialogs::install(std::move(answers));
    if (used) {
      *used = &dialogs;
    }
    auto* dialog = new ChangeSettingFileDialog(encode);
    dialog->open(window_.get());
    // The guard becomes null when the dialog is destroyed, so a dialog that closes itself ends the
    // wait and is reported as "<closed>" instead of being read after its end.
    QPointer<ChangeSettingFileDialog> guard(dialog);
    test_support::click(QStringLiteral("nextButton"), dialog);
    // The error steps share one prefix, so any of them ends the wait. The result of the wait is
    // dropped on purpose: the step name returned below tells the caller where the run stood.
    test_support::waitUntil([&] {
      return !guard || guard->stepName() == QLatin1String("_Step.finished") ||
             guard->stepName().startsWith(QLatin1String("_Step.showingError"));
    });
    return guard ? guard->stepName() : QStringLiteral("<closed>");
  }

  QString decrypt(const QString& encrypted) {
    return test_support::run(AesEncryption::decryptCloudRecIni(encrypted));
  }

 private Q_SLOTS:
  void initTestCase() {
    test_support::initApplication();
    test_support::run(AesEncryption::init());
    QVERIFY(folder_.isValid());
  }

  void init() {
    // The state is shared by the whole process; without the reset, the investigation mode set in
    // one test could reach the next.
    AppStates::commonStateProvider().reset();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 700);
    window_->show();
  }

  void cleanup() { window_.reset(); }

  void encryptThenDecryptKeepsTheTextExactly() {
    writeFile(path(QStringLiteral("registration.json")), registrationJson);
    ScriptedFileDialogs* dialogs = nullptr;
    QCOMPARE(
        convert(true, {path(QStringLiteral("registration.json")), path(QStringLiteral("backup"))},
                &dialogs),
        QStringLiteral("_Step.finished"));
    // One request to open the input and one to save the output; a third would mean the dialog had
    // asked again.
    QCOMPARE(dialogs->requests.size(), 2);
    QCOMPARE(dialogs->requests[0].extension, QStringLiteral("json"));
    QCOMPARE(dialogs->requests[0].title,
             text(QStringLiteral("Choose a registration file to encrypt"),
                  QString::fromUtf8("暗号化するファイルを選択してください")));
    QCOMPARE(dialogs->requests[1].extension, QStringLiteral("ini"));
    QCOMPARE(dialogs->requests[1].suggestedName, QStringLiteral("encoded.ini"));
    QCOMPARE(find<QLabel>(QStringLiteral("finishedText"), window_.get())->text(),
             text(QStringLiteral("Process finished!"), QString::fromUtf8("処理が完了しました!")));

    // The scripted answer was "backup" without an extension, and the file is found as
    // "backup.ini": the extension is added to a name that has none.
    const QByteArray encrypted = readFile(path(QStringLiteral("backup.ini")));
    QCOMPARE(decrypt(QString::fromUtf8(encrypted)).toUtf8(), registrationJson);

    // Back to JSON, into a folder whose name has a dot: only the last component counts.
    QDir(folder_.path()).mkdir(QStringLiteral("dir.v2"));
    QCOMPARE(
        convert(false, {path(QStringLiteral("backup.ini")), path(QStringLiteral("dir.v2/backup"))}),
        QStringLiteral("_Step.finished"));
    QCOMPARE(readFile(path(QStringLiteral("dir.v2/backup.json"))), registrationJson);

    // Encrypting the same text again gives another file (new key name and vector).
    QCOMPARE(convert(true, {path(QStringLiteral("dir.v2/backup.json")),
                            path(QStringLiteral("again.ini"))}),
             QStringLiteral("_Step.finished"));
    const QByteArray again = readFile(path(QStringLiteral("again.ini")));
    QVERIFY(again != encrypted);
    QCOMPARE(decrypt(QString::fromUtf8(again)).toUtf8(), registrationJson);
  }

  void outputNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // The name already has an extension, so ".json" is not added even though the content is JSON.
    QTest::newRow("name with a dot kept") << "backup.txt"
                                          << "backup.txt";
    QTest::newRow("existing file overwritten") << "existing.json"
                                               << "existing.json";
  }

  void outputNames() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    writeFile(path(QStringLiteral("in.json")), registrationJson);
    QCOMPARE(convert(true, {path(QStringLiteral("in.json")), path(QStringLiteral("in.ini"))}),
             QStringLiteral("_Step.finished"));
    // The old content is longer than the decrypted text, so if the file were not emptied first, a
    // tail of x characters would remain and the comparison would fail.
    writeFile(path(QStringLiteral("existing.json")), QByteArray(4096, 'x'));
    QCOMPARE(convert(false, {path(QStringLiteral("in.ini")), path(chosen)}),
             QStringLiteral("_Step.finished"));
    QCOMPARE(readFile(path(written)), registrationJson);
  }

  void failures_data() {
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("step");
    QTest::newRow("no input chosen") << false << ""
                                     << ""
                                     << "_Step.showingErrorNotSelectFile";
    QTest::newRow("save cancelled") << true << "good.json"
                                    << ""
                                    << "_Step.showingErrorNotSelectFile";
    QTest::newRow("JSON given to decrypt") << false << "good.json"
                                           << "x.json"
                                           << "_Step.showingErrorEncodeDecode";
    QTest::newRow("not a registration file") << true << "other.json"
                                             << "x.ini"
                                             << "_Step.showingErrorEncodeDecode";
    // No test writes missing.json. An input that cannot be read ends in the same step as one that
    // cannot be converted; only a failing output has a step of its own.
    QTest::newRow("unreadable input") << true << "missing.json"
                                      << "x.ini"
                                      << "_Step.showingErrorEncodeDecode";
    // The folders in this path are never created, so the conversion itself succeeds and the
    // failure comes from opening the output.
    QTest::newRow("unwritable output") << true << "good.json"
                                       << "no/such/folder/x.ini"
                                       << "_Step.showingErrorFileWrite";
  }

  void failures() {
    QFETCH(bool, encode);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, step);
    writeFile(path(QStringLiteral("good.json")), registrationJson);
    // Valid JSON with admin_pass, user and pass under device, as in registrationJson, but without
    // serial_num. Encrypting it is expected to be refused.
    writeFile(path(QStringLiteral("other.json")),
              R"({"device": {"admin_pass": "a", "user": "u", "pass": "p"}})");
    // An empty cell stands for a cancelled dialog. It is passed on as an empty string because
    // path() would turn it into the path of the folder itself.
    QCOMPARE(convert(encode, {input.isEmpty() ? QString() : path(input),
                              output.isEmpty() ? QString() : path(output)}),
             step);
    QVERIFY(find(QStringLiteral("closeButton"), window_.get()));
  }

  void errorTextsAndCopiedFailure() {
    AppStates::commonStateProvider().setInvestigationMode(true);
    writeFile(path(QStringLiteral("good.json")), registrationJson);
    QCOMPARE(convert(true, {path(QStringLiteral("good.json")), path(QStringLiteral("no/x.ini"))}),
             QStringLiteral("_Step.showingErrorFileWrite"));
    QCOMPARE(find<QLabel>(QStringLiteral("errorText"), window_.get())->text(),
             text(QStringLiteral("file could not be written."),
                  QString::fromUtf8("ファイルが書き込めませんでした")));
    test_support::click(QStringLiteral("copyExceptionButton"), window_.get());
    // Only the start is compared, since the rest of the message follows from the temporary path
    // and the system's error text.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Exception:\nFileSystemException: ")));
  }

  void closingWhileWaitingForAFile() {
    // The user clicks outside the box while the open dialog is up; the answer comes later.
    writeFile(path(QStringLiteral("late.json")), registrationJson);
    // The delay keeps the first answer back long enough for the dialog to be closed while it
    // waits.
    ScriptedFileDialogs::install(
        {path(QStringLiteral("late.json")), path(QStringLiteral("late.ini"))})
        .answerDelayMs = 100;
    auto* dialog = new ChangeSettingFileDialog(true);
    dialog->open(window_.get());
    QPointer<ChangeSettingFileDialog> guard(dialog);
    test_support::click(QStringLiteral("nextButton"), dialog);
    // Read straight after the click, without a wait: the 100 ms have to be still running when the
    // mouse click below arrives.
    QCOMPARE(dialog->stepName(), QStringLiteral("_Step.fileWaiting"));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    // 300 ms is more than two delays of 100 ms, so both answers would have had time to arrive and
    // late.ini to be written if the conversion had gone on.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(path(QStringLiteral("late.ini"))));
  }
};

QTEST_MAIN(TestChangeSettingFile)
#include "test_change_setting_file.moc"
