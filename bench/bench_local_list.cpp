// The Local tab at 10,000 cameras: one rebuild of the list (sort, marks, filter, the model's
// reset), and one keystroke in the search field (the filter chosen again and the list repainted),
// each as a median over many rounds, in the wide window.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "models/app_states.h"
#include "uis/local_devices_content.h"

namespace {

constexpr int cameraCount = 10000;

// Four subnets, the addresses shuffled by a stride so that the sort has work to do; a third of
// the cameras registered in the project.
void fill(QList<Device>& devices, QList<Camera>& cameras) {
  for (int i = 0; i < cameraCount; ++i) {
    const QString serial = QStringLiteral("SITE%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    const int host = (i * 7919) % cameraCount + 1;
    devices.append(Device(QStringLiteral("10.%1.%2.%3").arg(i % 4).arg(host / 256).arg(host % 256),
                          QStringLiteral("Site camera ") + QString::number(i + 1),
                          QStringLiteral("IPC-SITE"), serial));
    if (i % 3 == 0) {
      cameras.append(Camera{QString::number(i), QString(), QString(), serial, QString()});
    }
  }
}

double elapsedMs(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppStates::commonStateProvider().setLoggedIn(true);
  CloudCamApiCaller cloud(CloudSettings{}, [](const QUrl&) { return false; });
  LocalDevicesContent content(cloud);
  content.resize(960, 640);
  content.show();
  QList<Device> devices;
  QList<Camera> cameras;
  fill(devices, cameras);
  content.showOffline(devices, cameras);
  QCoreApplication::processEvents();

  std::vector<double> rebuilds;
  for (int round = 0; round < 30; ++round) {
    QElapsedTimer timer;
    timer.start();
    content.rebuild();
    rebuilds.push_back(elapsedMs(timer));
  }

  // "site camera 12" typed and erased, key by key: every keystroke narrows or widens the list.
  auto* field = content.findChild<QLineEdit*>(QStringLiteral("searchField"));
  field->setFocus();
  std::vector<double> keystrokes;
  const QString typed = QStringLiteral("site camera 12");
  for (int round = 0; round < 3; ++round) {
    for (const QChar character : typed) {
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(field, character.toLatin1());
      content.repaint();
      keystrokes.push_back(elapsedMs(timer));
    }
    for (qsizetype left = typed.size(); left > 0; --left) {
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(field, Qt::Key_Backspace);
      content.repaint();
      keystrokes.push_back(elapsedMs(timer));
    }
  }
  std::printf("Local list at %d cameras (offscreen, one process)\n", cameraCount);
  std::printf("rebuild: median %.2f ms, max %.2f ms (goal: median under 10 ms)\n",
              bench::median(rebuilds), *std::max_element(rebuilds.begin(), rebuilds.end()));
  std::printf(
      "keystroke in the search field with the repaint: median %.2f ms, max %.2f ms "
      "(goal: under 16 ms)\n",
      bench::median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()));
  return 0;
}
