/*
 * Reads and writes whole files through Qt, turning a failed open, write or commit into an
 * exception.
 */
#include "models/local_files.h"

#include <QFile>
#include <QSaveFile>

#include "models/commons.h"

QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemException(
        QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()));
  }
  return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  // Tested in this order: a short write skips commit(), without which QSaveFile discards its
  // temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemException(
        QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, file.errorString()));
  }
}
