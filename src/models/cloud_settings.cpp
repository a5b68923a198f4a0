/*
 * Resolves each cloud setting from its environment variable, then the stored settings, then a
 * built-in default, reading afresh on every call and writing nothing back.
 */
#include "models/cloud_settings.h"

#include <QSettings>

namespace {

QString setting(QSettings& settings, const char* key, const char* environment,
                const QString& fallback) {
  const QString overridden = qEnvironmentVariable(environment);
  // A variable set to an empty text counts as unset, so it cannot blank out a stored value.
  if (!overridden.isEmpty()) {
    return overridden;
  }
  return settings.value(QLatin1String(key), fallback).toString();
}

}  // namespace

CloudSettings CloudSettings::load() {
  QSettings settings(QStringLiteral("Elvaro"), QStringLiteral("Elvaro Assistant"));
  settings.beginGroup(QStringLiteral("cloud"));
  return {
      setting(settings, "host", "ELVARO_CLOUD_HOST", QStringLiteral(ELVARO_DEFAULT_CLOUD_HOST)),
      setting(settings, "clientId", "ELVARO_CLOUD_CLIENT_ID",
              QStringLiteral("Qm7tRk2XpHd9HwNc4YfVa8JsE")),
      setting(settings, "clientSecret", "ELVARO_CLOUD_CLIENT_SECRET",
              QStringLiteral("Tz3KqW8mNc5RbXh2GvJ6pMo4F")),
      setting(settings, "extraCaFile", "ELVARO_CLOUD_CA_FILE", QString()),
  };
}
