// Renders every screen of the program to PNG files, in English and Japanese and in a wide and a
// narrow window, so that anyone can look at the whole program without driving it:
//   elvaro-gallery <output folder>
// writes <folder>/<language>/<wide|narrow>/<scene>.png. Run it on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

#include "gallery/scenes.h"
#include "models/delays.h"
#include "models/logging.h"
#include "uis/app_states.h"
#include "uis/custom_uis.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/localization.h"

namespace {

struct WindowSize {
  const char* name;
  QSize size;
};

constexpr WindowSize windowSizes[] = {{"wide", {960, 640}}, {"narrow", {400, 760}}};

bool render(const GalleryScene& scene, const QSize& size, const QString& path) {
  AppStates::commonStateProvider().reset();
  HomePage page;
  new KeyEventListener(&page);
  page.resize(size);
  page.show();
  QCoreApplication::processEvents();
  scene.setUp(page);
  // Let layouts, transitions and queued steps settle before the picture is taken.
  QTest::qWait(60);
  return page.grab().save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
  logging::install();
  // The Local tab discovers: the gallery, offline, may bind no address at all.
  qputenv("ELVARO_DISCOVERY_ADDRESSES", "");
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Elvaro"));
  QApplication::setApplicationName(QStringLiteral("Elvaro Assistant"));
  applyTheme(application);
  delays::setScale(0);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  int written = 0;
  int failed = 0;
  for (const QString& language : {QStringLiteral("en"), QStringLiteral("ja")}) {
    localization::use(application, language);
    for (const WindowSize& size : windowSizes) {
      const QString folder =
          QDir(output).filePath(language + QLatin1Char('/') + QLatin1String(size.name));
      QDir().mkpath(folder);
      for (const GalleryScene& scene : galleryScenes()) {
        const QString path = QDir(folder).filePath(scene.name + QStringLiteral(".png"));
        render(scene, size.size, path) ? ++written : ++failed;
      }
    }
  }
  std::printf("%d screens written to %s\n", written, qPrintable(QDir(output).absolutePath()));
  return failed == 0 ? 0 : 1;
}
