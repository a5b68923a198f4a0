// The camera logs wizard downloading a diagnostic log archive from the simulated firmware on
// loopback and saving it: the whole road from Next on the password step to the finished step
// (login, archive URL, pack status, the download, the atomic write), its time and the program's
// peak resident memory over the archive size.
//   bench_camera_logs [archive MiB] [runs]
// The wizard talks to the firmware's own port, 80: run it as root (scripts/bench does).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "models/delays.h"
#include "support/lab_camera.h"
#include "support/loopback.h"
#include "uis/file_dialogs.h"
#include "uis/logs_receiver_dialog.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The benchmark's own host on loopback.
const QString kAddress = loopback::address(loopback::benchCameraLogs, 0, 1);
const QString kPassword = QStringLiteral("bench-admin");

// The user's answer to the save dialog: always the same file.
class FixedSaveDialog : public FileDialogs {
 public:
  explicit FixedSaveDialog(QString path) : path_(std::move(path)) {}
  QCoro::Task<QString> openFile(QWidget*, const QString&, const QString&) override {
    co_return QString();
  }
  QCoro::Task<QString> saveFile(QWidget*, const QString&, const QString&, const QString&) override {
    co_return QString(path_);  // a copy: the task takes its value by moving it
  }
  QCoro::Task<QString> chooseFolder(QWidget*, const QString&) override { co_return QString(); }

 private:
  QString path_;
};

bool click(QWidget* root, const char* objectName) {
  for (auto* button : root->findChildren<QPushButton*>(QLatin1String(objectName))) {
    if (button->isVisible() && button->isEnabled()) {
      button->click();
      return true;
    }
  }
  return false;
}

// One run through the wizard; the seconds from Next on the password step to the finished step,
// or a negative number when it did not get there.
double retrieve(QWidget& window) {
  QPointer<LogsReceiverDialog> dialog(new LogsReceiverDialog(kAddress, QStringLiteral("Uniview")));
  dialog->open(&window);
  if (!click(dialog, "nextButton")) {
    return -1;
  }
  dialog->findChild<QLineEdit*>(QStringLiteral("userNameField"))->setText(QStringLiteral("admin"));
  dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(kPassword);
  QElapsedTimer clock;
  clock.start();
  if (!click(dialog, "nextButton")) {
    return -1;
  }
  const bool ended = QTest::qWaitFor(
      [&] {
        return !dialog || dialog->stepName() == QLatin1String("_Step.finished") ||
               dialog->stepName() == QLatin1String("_Step.showingError");
      },
      600000);
  const double seconds = clock.nsecsElapsed() / 1e9;
  if (!ended || !dialog || dialog->stepName() != QLatin1String("_Step.finished")) {
    std::fprintf(stderr, "the wizard ended in %s %s\n",
                 dialog ? qPrintable(dialog->stepName()) : "<closed>",
                 dialog ? qPrintable(dialog->errorCodeName()) : "");
    return -1;
  }
  click(dialog, "finishButton");
  static_cast<void>(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
  return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
  // Real time: the archive is packed at once here, and a firmware that makes a large archive on
  // its first download takes the time a real camera may take.
  delays::setScale(1);
  const qint64 archiveBytes =
      qint64(argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 256) * 1024 * 1024;
  const int runs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;

  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "cannot make a folder for the archive\n");
    return 1;
  }
  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const auto lab = LabCamera::start(QJsonArray{QJsonObject{{"address", kAddress},
                                                           {"password", kPassword},
                                                           {"firmwareLogsSize", archiveBytes},
                                                           {"logsPackSeconds", 0}}},
                                    {QStringLiteral("--agent-port"), QStringLiteral("18091"),
                                     QStringLiteral("--discovery-port"), QStringLiteral("18092")});
  if (!lab) {
    return 1;
  }
  const QString saved = folder.filePath(QStringLiteral("logs.tgz"));
  FileDialogs::setInstance(std::make_unique<FixedSaveDialog>(saved));
  QWidget window;
  window.resize(900, 700);
  window.show();

  // The simulated firmware makes its archive on the first download: one run to warm it up.
  int result = retrieve(window) < 0 ? 1 : 0;
  std::vector<double> times;
  std::vector<double> memory;
  for (int run = 0; run < runs && result == 0; ++run) {
    QFile::remove(saved);
    const qint64 before = bench::resetPeakResident();
    const double seconds = retrieve(window);
    memory.push_back(double(bench::peakResident() - before));
    if (seconds < 0 || QFile(saved).size() != archiveBytes) {
      std::fprintf(stderr, "the saved archive has %lld bytes of %lld\n",
                   static_cast<long long>(QFile(saved).size()),
                   static_cast<long long>(archiveBytes));
      result = 1;
      break;
    }
    times.push_back(seconds);
  }
  if (result == 0) {
    const double time = bench::median(times);
    const double peak = bench::median(memory);
    std::printf("archive: %.0f MiB, %d runs through the logs wizard (medians)\n",
                archiveBytes / kMiB, runs);
    std::printf(
        "Next to finished (login, pack status, download, atomic write): %.3f s "
        "(%.0f MiB/s)\n",
        time, archiveBytes / kMiB / time);
    std::printf("peak resident growth: %.1f MiB = %.2f x the archive (goal <= 1.3)\n", peak / kMiB,
                peak / double(archiveBytes));
  }
  return result;
}
