// Renders every screen of the program to PNG files, in English and Japanese, in a wide and a
// narrow window, and at the usual font and at a font half as large again, so that anyone can look
// at the whole program without driving it:
//   elvaro-gallery <output folder> [en|ja] [wide|narrow] [1x|1.5x]
// writes <folder>/<language>/<wide|narrow>[-1.5x]/<scene>.png, for the language, width and font
// given or for all of them (the suite runs each as a test of its own, and they run side by side).
// Run it on the offscreen platform.
// Before each picture the scene asserts the state it is named for and the window passes the
// layout check, the accessibility check (every interactive widget in sight has a name) and the
// theme check (no control in sight in a stock look); the
// gallery ends with a non-zero status naming every scene that did not. Each folder also gets
// accessible-names.txt: how many interactive elements each scene shows, all of them named.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <vector>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "models/delays.h"
#include "models/logging.h"
#include "support/layout_check.h"
#include "uis/home_page.h"
#include "uis/key_event_listener.h"
#include "uis/localization.h"
#include "uis/widgets/theme.h"

SceneCheck::SceneCheck(HomePage& page) : page_(page) {}

bool SceneCheck::wide() const {
  return largeScreen(&page_);
}

QWidget* SceneCheck::find(const QString& objectName) const {
  for (QWidget* widget : page_.findChildren<QWidget*>(objectName)) {
    if (widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

QWidget* SceneCheck::shown(const QString& objectName) {
  QWidget* widget = find(objectName);
  that(widget != nullptr, objectName + QStringLiteral(" is not shown"));
  return widget;
}

void SceneCheck::enabled(const QString& objectName) {
  if (QWidget* widget = shown(objectName)) {
    that(widget->isEnabled(), objectName + QStringLiteral(" is disabled"));
  }
}

void SceneCheck::disabled(const QString& objectName) {
  if (QWidget* widget = shown(objectName)) {
    that(!widget->isEnabled(), objectName + QStringLiteral(" is enabled"));
  }
}

void SceneCheck::hidden(const QString& objectName) {
  that(find(objectName) == nullptr, objectName + QStringLiteral(" is shown"));
}

void SceneCheck::text(const QString& objectName, const QString& expected) {
  QWidget* widget = shown(objectName);
  if (!widget) {
    return;
  }
  QString actual;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    actual = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    actual = button->text();
  }
  that(actual == expected,
       QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(objectName, actual, expected));
}

void SceneCheck::snackBar(const QString& message) {
  text(QStringLiteral("snackBarMessage"), message);
}

void SceneCheck::that(bool condition, const QString& what) {
  if (!condition) {
    failures.append(what);
  }
}

namespace steps {

void progress(SceneCheck& check) {
  check.shown(QStringLiteral("circularProgressIndicator"));
  check.shown(QStringLiteral("progressText"));
}

void finished(SceneCheck& check) {
  check.shown(QStringLiteral("finishedIcon"));
  check.shown(QStringLiteral("finishedText"));
  check.enabled(QStringLiteral("finishButton"));
}

void error(SceneCheck& check, const QString& message, const QString& closeName) {
  check.text(QStringLiteral("errorText"), message);
  check.enabled(closeName);
  if (AppStates::commonStateProvider().investigationMode()) {
    check.enabled(QStringLiteral("copyExceptionButton"));
  } else {
    check.hidden(QStringLiteral("copyExceptionButton"));
  }
}

void explanation(SceneCheck& check, const QString& forwardName, bool forwardEnabled) {
  check.shown(QStringLiteral("stepText"));
  forwardEnabled ? check.enabled(forwardName) : check.disabled(forwardName);
}

}  // namespace steps

namespace {

struct WindowSize {
  const char* name;
  QSize size;
};

constexpr WindowSize windowSizes[] = {{"wide", {960, 640}}, {"narrow", {400, 760}}};

// The menus open over the page: a picture of the page alone would leave them out.
QList<QMenu*> openMenus(HomePage& page) {
  QList<QMenu*> menus;
  for (QMenu* menu : page.findChildren<QMenu*>()) {
    if (menu->isVisible()) {
      menus.append(menu);
    }
  }
  return menus;
}

// What the scene's own check, the layout check and the accessibility check find wrong in the page
// as it is now; `interactive` receives the count of interactive elements in sight.
QStringList sceneProblems(const GalleryScene& scene, HomePage& page, int* interactive) {
  SceneCheck check(page);
  if (scene.check) {
    scene.check(check);
  } else {
    check.failures.append(QStringLiteral("the scene asserts nothing"));
  }
  return check.failures + layoutProblems(&page) + accessibilityProblems(&page, interactive) +
         unthemedControls(&page);
}

// Renders one scene; returns what went wrong, one line each.
QStringList render(const GalleryScene& scene, const QSize& size, const QString& path,
                   int* interactive) {
  AppStates::commonStateProvider().reset();
  if (scene.beforePage) {
    scene.beforePage();
  }
  QStringList problems;
  {
    HomePage page;
    new KeyEventListener(&page);
    page.resize(size);
    page.show();
    QCoreApplication::processEvents();
    scene.setUp(page);
    // Let layouts, transitions and queued steps settle before the picture is taken. On a loaded
    // machine they may land later: a scene not yet right is looked at again for a while, as
    // QTRY_VERIFY does, and only what is still wrong then counts.
    QTest::qWait(60);
    QElapsedTimer settling;
    settling.start();
    problems = sceneProblems(scene, page, interactive);
    while (!problems.isEmpty() && settling.elapsed() < 3000) {
      QTest::qWait(100);
      problems = sceneProblems(scene, page, interactive);
    }
    QPixmap picture = page.grab();
    QPainter painter(&picture);
    for (QMenu* menu : openMenus(page)) {
      problems += layoutProblems(menu) + accessibilityProblems(menu) + unthemedControls(menu);
      painter.drawPixmap(menu->pos() - page.mapToGlobal(QPoint(0, 0)), menu->grab());
    }
    painter.end();
    if (!picture.save(path)) {
      problems.append(QStringLiteral("the picture could not be written to ") + path);
    }
  }
  if (scene.beforePage) {
    gallery_lab::forgetLogin();
  }
  return problems;
}

// The scenes save logins: they go into a keychain of the gallery's own, never the user's. Runs
// the gallery again inside one when it is not; returns only when that cannot be done.
bool privateKeychain(char* argv[]) {
  if (qEnvironmentVariableIsSet("ELVARO_GALLERY_KEYCHAIN")) {
    return true;
  }
  qputenv("ELVARO_GALLERY_KEYCHAIN", "1");
  const QByteArray script = QByteArrayLiteral(ELVARO_SOURCE_DIR "/scripts/with-keychain");
  std::vector<char*> arguments{const_cast<char*>(script.constData())};
  for (char** argument = argv; *argument; ++argument) {
    arguments.push_back(*argument);
  }
  arguments.push_back(nullptr);
  execv(script.constData(), arguments.data());
  std::perror("elvaro-gallery: cannot run inside a keychain of its own");
  return false;
}

// The part of the gallery one run renders: every language, width and font, or the one named.
struct Selection {
  QString language;  // "en", "ja", or empty for both
  QString width;     // "wide", "narrow", or empty for both
  QString font;      // "1x", "1.5x", or empty for both

  bool valid() const {
    return (language.isEmpty() || language == QLatin1String("en") ||
            language == QLatin1String("ja")) &&
           (width.isEmpty() || width == QLatin1String("wide") ||
            width == QLatin1String("narrow")) &&
           (font.isEmpty() || font == QLatin1String("1x") || font == QLatin1String("1.5x"));
  }
  bool takesLanguage(const QString& value) const { return language.isEmpty() || language == value; }
  bool takesWidth(const QString& value) const { return width.isEmpty() || width == value; }
  bool takesFont(const QString& value) const { return font.isEmpty() || font == value; }
};

// The two fonts: the application's own, and one half as large again (as a user's larger system
// font gives it).
struct FontSize {
  const char* name;
  qreal scale;
};

constexpr FontSize fontSizes[] = {{"1x", 1.0}, {"1.5x", 1.5}};

}  // namespace

int main(int argc, char* argv[]) {
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
  const Selection selection{argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                            argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(),
                            argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString()};
  if (!selection.valid()) {
    std::fprintf(stderr, "usage: elvaro-gallery <output folder> [en|ja] [wide|narrow] [1x|1.5x]\n");
    return 2;
  }
  if (!privateKeychain(argv)) {
    return 1;
  }
  logging::install();
  // The Local tab discovers: the gallery, offline, may bind no address at all.
  qputenv("ELVARO_DISCOVERY_ADDRESSES", "");
  qputenv("ELVARO_LAB_EXIT_WITH_PARENT", "1");
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Elvaro"));
  QApplication::setApplicationName(QStringLiteral("Elvaro Assistant"));
  applyTheme(application);
  const QFont usualFont = QApplication::font();
  delays::setScale(0);
  if (!gallery_lab::start()) {
    std::fprintf(stderr, "The gallery's simulated cloud or camera did not start\n");
    return 1;
  }
  // ELVARO_GALLERY_SCENES (a regular expression) renders only the scenes it matches.
  const QRegularExpression only(qEnvironmentVariable("ELVARO_GALLERY_SCENES"));
  int written = 0;
  QStringList failed;
  for (const QString& language : {QStringLiteral("en"), QStringLiteral("ja")}) {
    if (!selection.takesLanguage(language)) {
      continue;
    }
    localization::use(application, language);
    for (const FontSize& fontSize : fontSizes) {
      const QString fontName = QLatin1String(fontSize.name);
      if (!selection.takesFont(fontName)) {
        continue;
      }
      QFont font = usualFont;
      font.setPointSizeF(usualFont.pointSizeF() * fontSize.scale);
      QApplication::setFont(font);
      for (const WindowSize& size : windowSizes) {
        const QString width = QLatin1String(size.name);
        if (!selection.takesWidth(width)) {
          continue;
        }
        const QString variant = fontSize.scale == 1.0 ? width : width + QLatin1Char('-') + fontName;
        const QString folder = QDir(output).filePath(language + QLatin1Char('/') + variant);
        QDir().mkpath(folder);
        QStringList counts;
        for (const GalleryScene& scene : galleryScenes()) {
          if (!only.match(scene.name).hasMatch()) {
            continue;
          }
          const QString path = QDir(folder).filePath(scene.name + QStringLiteral(".png"));
          int interactive = 0;
          const QStringList problems = render(scene, size.size, path, &interactive);
          ++written;
          counts.append(QStringLiteral("%1\t%2").arg(scene.name).arg(interactive));
          for (const QString& problem : problems) {
            failed.append(
                QStringLiteral("%1 [%2 %3]: %4").arg(scene.name, language, variant, problem));
          }
        }
        QFile names(QDir(folder).filePath(QStringLiteral("accessible-names.txt")));
        if (names.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
          names.write(QStringLiteral("# scene\tinteractive elements in sight, all named unless "
                                     "a FAIL line says otherwise\n")
                          .toUtf8() +
                      counts.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
      }
    }
  }
  gallery_lab::stop();
  std::printf("%d screens written to %s\n", written, qPrintable(QDir(output).absolutePath()));
  if (written == 0) {
    failed.append(QStringLiteral("no scene was rendered"));
  }
  for (const QString& line : std::as_const(failed)) {
    std::printf("FAIL %s\n", qPrintable(line));
  }
  return failed.isEmpty() ? 0 : 1;
}
