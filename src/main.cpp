#include <QApplication>

#include "models/aes_encryption.h"
#include "models/logging.h"
#include "uis/custom_uis.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/localization.h"

int main(int argc, char* argv[]) {
  logging::install();
  AesEncryption::init();  // loads the agent key table on the event loop; not awaited
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Elvaro"));
  QApplication::setApplicationName(QStringLiteral("Elvaro Assistant"));
  QApplication::setApplicationVersion(QStringLiteral(ELVARO_VERSION));
  localization::install(application);
  applyTheme(application);

  HomePage page;
  new KeyEventListener(&page);
  page.show();
  return QApplication::exec();
}
