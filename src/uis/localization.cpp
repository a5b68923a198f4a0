/*
 * Chooses Japanese or English as the program's language and loads the matching texts. install()
 * takes the system's preferences through resolveLanguage() and hands the result to use(), which
 * can be called again later because it first drops the translators it put in before.
 */
#include "uis/localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace localization {

QString resolveLanguage(const QStringList& preferredLanguages) {
  for (const QString& tag : preferredLanguages) {
    // QLocale turns a tag such as "ja-JP" into "ja_JP", and the part before "_" is compared. With
    // "fr-FR", "ja-JP", "en-US" the answer is "ja".
    const QString language = QLocale(tag).name().section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("ja") || language == QLatin1String("en")) {
      return language;
    }
  }
  return QStringLiteral("en");
}

QString install(QCoreApplication& application) {
  const QString language = resolveLanguage(QLocale::system().uiLanguages());
  use(application, language);
  return language;
}

void use(QCoreApplication& application, const QString& language) {
  static QList<QTranslator*> installed;
  for (QTranslator* translator : std::as_const(installed)) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  installed.clear();
  // Set ahead of the return for English, so that the default locale follows both languages.
  QLocale::setDefault(QLocale(language));
  if (language != QLatin1String("ja")) {
    return;
  }
  auto* own = new QTranslator(&application);
  if (own->load(QStringLiteral(":/i18n/elvaro_assistant_ja.qm"))) {
    QCoreApplication::installTranslator(own);
  }
  auto* toolkit = new QTranslator(&application);
  if (toolkit->load(QStringLiteral("qtbase_ja"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(toolkit);
  }
  installed = {own, toolkit};
}

}  // namespace localization
