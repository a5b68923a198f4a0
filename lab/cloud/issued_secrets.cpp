#include "issued_secrets.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "issued_secrets")
}  // namespace

void recordIssuedSecret(const char* kind, const std::string& value) {
  static const QString folder = qEnvironmentVariable("ELVARO_LAB_SECRETS_DIR");
  if (folder.isEmpty() || value.empty()) {
    return;
  }
  // Opened for each secret: a handful per test, and nothing is lost when the test kills the lab.
  QFile file(QDir(folder).filePath(QString::number(::getpid()) + QStringLiteral(".txt")));
  if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Append) ||
      file.write(QByteArray(kind) + ' ' + QByteArray::fromStdString(value) + '\n') < 0) {
    // The scan of the logs would miss this secret: say so where the test shows lab output.
    qCWarning(lc).noquote() << "cannot record an issued" << kind << "in" << file.fileName() << ":"
                            << file.errorString();
  }
}
