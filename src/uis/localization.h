#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace localization {

// The language the program speaks for the user's preferred languages: the first of them that is
// Japanese or English, English when none is.
QString resolveLanguage(const QStringList& preferredLanguages);

// Resolves the system's preferred languages and installs the matching translations.
// Returns the language chosen ("ja" or "en").
QString install(QCoreApplication& application);

// Speaks `language` ("ja" or "en") from now on, replacing the translations installed before.
// Screens made afterwards show its texts.
void use(QCoreApplication& application, const QString& language);

}  // namespace localization
