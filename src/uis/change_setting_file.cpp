#include "uis/change_setting_file.h"

#include <QLoggingCategory>
#include <QPointer>

#include "models/configuration.h"
#include "models/local_files.h"
#include "uis/file_dialogs.h"

namespace {
Q_LOGGING_CATEGORY(lc, "change_setting_file")

QString inputExtension(bool encode) {
  return encode ? QStringLiteral("json") : QStringLiteral("ini");
}
// The output form is the opposite of the input form: encrypting reads json and writes ini, so
// outputExtension(true) is inputExtension(false), which gives ini.
QString outputExtension(bool encode) {
  return inputExtension(!encode);
}

}  // namespace

ChangeSettingFileDialog::ChangeSettingFileDialog(bool encode, QWidget* parent)
    : WizardDialog({.title = encode ? tr("Registration file encryption, when encrypting")
                                    : tr("Registration file decryption"),
                    .wideSize = QSize(400, 300),
                    .barrier = Barrier::dimmedDismissible},
                   parent),
      encode_(encode) {
  setObjectName(QStringLiteral("changeSettingFileDialog"));
}

QString ChangeSettingFileDialog::stepName() const {
  return textForm(step_);
}

QString ChangeSettingFileDialog::openTitle() const {
  return encode_ ? tr("Choose a registration file to encrypt")
                 : tr("Choose a registration file to decrypt");
}

QString ChangeSettingFileDialog::saveTitle() const {
  return tr("Enter file name to save a file");
}

void ChangeSettingFileDialog::showOffline(Step step) {
  switchToStep(step);
}

void ChangeSettingFileDialog::switchToStep(Step step) {
  step_ = step;
  render();
}

WizardStep ChangeSettingFileDialog::buildStep() {
  switch (step_) {
    case Step::selectInputFile:
      return {explanationColumn(encode_ ? tr("Encrypt the configuration file")
                                        : tr("Decrypts the configuration file")),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  startWork(convert());
                                }}}};
    case Step::fileWaiting:
      return {progressColumn(openTitle()), {}};
    case Step::waiting:
      return {progressColumn(encode_ ? tr("Encryption in progress") : tr("Decryption in progress")),
              {}};
    case Step::selectOutputFile:
      return {progressColumn(saveTitle()), {}};
    case Step::finished:
      return {finishedColumn(tr("Process finished!")), {finishButton()}};
    case Step::showingErrorNotSelectFile:
      return {errorColumn(tr("No file selected.")), errorButtons(tr("Exit"))};
    case Step::showingErrorEncodeDecode:
      return {errorColumn(tr("conversion failed\nIt may not be the Elvaro configuration file.")),
              errorButtons(tr("Exit"))};
    case Step::showingErrorFileWrite:
      return {errorColumn(tr("file could not be written.")), errorButtons(tr("Exit"))};
  }
  // Reached only with a value outside the enumeration, as each enumerator returns above.
  return {};
}

// Reads encode_ before its first wait and touches only the local configuration after it, so it can
// finish even when the dialog has gone meanwhile. Its exceptions are caught in convert().
QCoro::Task<QString> ChangeSettingFileDialog::convertedText(const QString& inputPath) {
  const QByteArray bytes = readBytes(inputPath);
  Configuration configuration;
  if (encode_) {
    co_await configuration.loadDecrypted(bytes);
    co_return configuration.encrypted();
  }
  co_await configuration.loadEncrypted(bytes);
  co_return configuration.decrypted();
}

QCoro::Task<> ChangeSettingFileDialog::convert() {
  // The dialog may be destroyed during any of the waits below, so self is tested after each one,
  // before a member is used again.
  QPointer<ChangeSettingFileDialog> self(this);
  switchToStep(Step::fileWaiting);
  const QString input =
      co_await FileDialogs::instance().openFile(this, openTitle(), inputExtension(encode_));
  if (!self) {
    co_return;
  }
  if (input.isEmpty()) {
    switchToStep(Step::showingErrorNotSelectFile);
    co_return;
  }

  switchToStep(Step::waiting);
  QString result;
  try {
    result = co_await convertedText(input);
  } catch (const Exception& failure) {
    // Unreadable input or an unusable key table: the nearest message is the conversion's.
    qCInfo(lc).noquote() << failure.toString();
    if (self) {
      storeException(failure);
    }
  }
  if (!self) {
    co_return;
  }
  // Empty stands both for a conversion that threw and for one that gave no text; in either case
  // the user is not asked for an output file.
  if (result.isEmpty()) {
    switchToStep(Step::showingErrorEncodeDecode);
    co_return;
  }

  switchToStep(Step::selectOutputFile);
  QString output = co_await FileDialogs::instance().saveFile(
      this, saveTitle(), outputExtension(encode_),
      encode_ ? QStringLiteral("encoded.ini") : QStringLiteral("decoded.json"));
  if (!self) {
    co_return;
  }
  // A cancelled save shows the same step as a missing input file. The converted text is dropped
  // with this coroutine, so another try has to convert again.
  if (output.isEmpty()) {
    switchToStep(Step::showingErrorNotSelectFile);
    co_return;
  }
  // Done before logging and writing, so that both use the same final path.
  output = withExtension(output, outputExtension(encode_));
  qCInfo(lc).noquote() << QStringLiteral("pathname: ") + output;
  try {
    writeBytes(output, result.toUtf8());
  } catch (const Exception& failure) {
    storeException(failure);
    switchToStep(Step::showingErrorFileWrite);
    co_return;
  }
  switchToStep(Step::finished);
}
