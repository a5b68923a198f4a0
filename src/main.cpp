#include <QApplication>

#include "models/aes_encryption.h"
#include "models/detached.h"
#include "models/logging.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/localization.h"
#include "uis/widgets/theme.h"

int main(int argc, char* argv[]) {
  logging::install();
  // Loads the agent key table on the event loop; nobody waits for it.
  startDetached(nullptr, AesEncryption::init());
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Elvaro"));
  QApplication::setApplicationName(QStringLiteral("Elvaro Assistant"));
  QApplication::setApplicationVersion(QStringLiteral(ELVARO_VERSION));
  localization::install(application);
  applyTheme(application);

  int result = 0;
  {
    HomePage page;
    new KeyEventListener(&page);
    page.show();
    result = QApplication::exec();
  }
  // Calls still awaited when the window closed end now, with ClientClosed, instead of being
  // dropped with the event loop.
  QCoreApplication::sendPostedEvents();
  return result;
}
