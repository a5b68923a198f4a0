#pragma once

#include <QByteArray>
#include <QString>

// Files the user chooses: read whole, or written whole. Failures are FileSystemException with
// the path and the system's reason.

QByteArray readBytes(const QString& path);

// Replaces the file whole: a write that fails midway leaves an existing file as it was (where the
// folder allows no new file beside it, the file is written in place).
void writeBytes(const QString& path, const QByteArray& bytes);
