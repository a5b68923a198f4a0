#include "support/test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include "support/loopback.h"
#include "uis/localization.h"
#include "uis/widgets/theme.h"

namespace test_support {

namespace {
QString& currentLanguage() {
  static QString language = QStringLiteral("en");
  return language;
}
}  // namespace

namespace {
// A client destroyed with a request in flight resumes its waiting coroutine on a later turn of the
// event loop (with ClientClosed); a test that ends right after would drop that turn with the
// application, and the coroutine's frames would be left for the leak checker. The application
// hands out what is posted before it goes.
void finishPostedWork() {
  for (int round = 0; round < 10 && QCoreApplication::instance(); ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
}  // namespace

QString initApplication() {
  static const bool finishing = [] {
    qAddPostRoutine(finishPostedWork);
    return true;
  }();
  static_cast<void>(finishing);
  // Screens that discover broadcast on every interface: outside the namespace site they may bind
  // no address at all, also when a test is started by hand.
  if (!qEnvironmentVariableIsSet("ELVARO_SITE") &&
      !qEnvironmentVariableIsSet("ELVARO_DISCOVERY_ADDRESSES")) {
    qputenv("ELVARO_DISCOVERY_ADDRESSES", "");
  }
  // The program's settings (the address ranges a search also asks, say) of this test only: never
  // those of the person running it.
  static QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  currentLanguage() = localization::install(*application);
  applyTheme(*application);
  return currentLanguage();
}

QString language() {
  return currentLanguage();
}

QString text(const QString& english, const QString& japanese) {
  return currentLanguage() == QLatin1String("ja") ? japanese : english;
}

QString ownHost(int english, int third, int number) {
  return loopback::address(currentLanguage() == QLatin1String("ja") ? english + 1 : english, third,
                           number);
}

bool click(const QString& objectName, QWidget* root) {
  auto* button = find<QAbstractButton>(objectName, root);
  if (!button || !button->isEnabled()) {
    qWarning("no enabled button named %s", qPrintable(objectName));
    return false;
  }
  button->click();
  return true;
}

}  // namespace test_support
