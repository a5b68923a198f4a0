// A whole camera registration through the wizard, against the simulated cloud and a simulated
// camera that reports to it: the time from Next to the finished step, and how much of it the
// wizard's fixed pauses take (the pause before each read of the camera list). What is left is the
// program's own share plus the round trips to the simulated peers.
//   bench_registration [runs]
#include <qcoro/qcorotimer.h>
#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "models/app_states.h"
#include "models/delays.h"
#include "models/tesmo_api_caller.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"
#include "uis/device_registrator_dialog.h"

namespace {

using namespace std::chrono_literals;

// The benchmark's own hosts on loopback, one camera per run (a serial number registers once).
QString address(int run) {
  return loopback::address(loopback::benchRegistration, 0, run + 1);
}
QString serial(int run) {
  return QStringLiteral("BENCH-REG-%1").arg(run + 1);
}

// These are globals because a Qt message handler is a plain function and cannot carry state of its
// own.
int checkAttempts = 0;
QtMessageHandler previousHandler = nullptr;
// When the wizard logged the end of each stage, from Next.
QElapsedTimer* runClock = nullptr;
double receivedAt = 0;
double sentAt = 0;

// Counts the wizard's check attempts: each one is one fixed pause.
void countAttempts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The count rests on the wizard's category and the start of its log text. If either is reworded
  // there, the attempts read as 0 and the pauses end up in the program's share.
  if (context.category && qstrcmp(context.category, "device_registrator_dialog") == 0 &&
      message.startsWith(QLatin1String("check count: "))) {
    ++checkAttempts;
  }
  if (runClock && context.category && qstrcmp(context.category, "device_registrator_dialog") == 0) {
    if (message.startsWith(QLatin1String("_connectionInfo: "))) {
      receivedAt = runClock->nsecsElapsed() / 1e6;
    } else if (message.startsWith(QLatin1String("Connection info sent. "))) {
      sentAt = runClock->nsecsElapsed() / 1e6;
    }
  }
  // Info and debug lines stop here, so printing them does not add to the measured time; warnings
  // and worse go on to the handler that was there before.
  if (type != QtInfoMsg && type != QtDebugMsg && previousHandler) {
    previousHandler(type, context, message);
  }
}

// Looks every 5 ms, 3000 times at most, so it gives up after about 15 s. It suspends instead of
// blocking, which lets the event loop run the wizard meanwhile. The condition is asked once more
// at the end, so the result is its state at that moment.
QCoro::Task<bool> waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000 && !condition(); ++i) {
    co_await QCoro::sleepFor(5ms);
  }
  co_return condition();
}

struct Run {
  double totalMs = 0;
  double pausesMs = 0;
  double cpuMs = 0;  // the processor time of this process (the wizard and its clients)
};

// Sums all threads of the process. 1 s and 500,000,000 ns give 1500 ms; a single value means
// little, the callers take the difference of two.
double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QCoro::Task<std::optional<Run>> registerOnce(CloudCamApiCaller& caller, QWidget& window, int run) {
  using Step = DeviceRegistratorDialog::Step;
  bool finished = false;
  QElapsedTimer clock;
  double totalMs = 0;
  double cpuStart = 0;
  double cpuMs = 0;
  auto* dialog = new DeviceRegistratorDialog(
      caller,
      Device(address(run), QStringLiteral("Bench"), QStringLiteral("IPC-BENCH"), serial(run)),
      bench::kProject, false,
      [&] {
        totalMs = clock.nsecsElapsed() / 1e6;
        cpuMs = processCpuMs() - cpuStart;
        finished = true;
      },
      false);
  dialog->open(&window);
  QPointer<DeviceRegistratorDialog> guard(dialog);
  if (!co_await waitFor([&] { return !guard || guard->step() != Step::prepering; }) || !guard ||
      guard->step() != Step::introducing) {
    std::fprintf(stderr, "the wizard did not get to its first step: %s\n",
                 guard ? qPrintable(guard->stepName()) : "gone");
    co_return std::nullopt;
  }
  dialog->findChild<QLineEdit*>(QStringLiteral("cameraNameField"))
      ->setText(QStringLiteral("Bench"));
  // The step is drawn anew once the name is valid: the Next of the new drawing.
  QAbstractButton* next = nullptr;
  for (auto* button : dialog->findChildren<QAbstractButton*>(QStringLiteral("nextButton"))) {
    if (button->isVisible() && button->isEnabled()) {
      next = button;
    }
  }
  if (!next) {
    std::fprintf(stderr, "no Next to press\n");
    co_return std::nullopt;
  }
  checkAttempts = 0;
  const std::chrono::milliseconds pause = delays::scaled(DeviceRegistratorDialog::checkPause);
  cpuStart = processCpuMs();
  runClock = &clock;
  clock.start();
  next->click();
  co_await waitFor([&] {
    return finished || !guard || guard->step() == Step::showingError ||
           guard->step() == Step::showingErrorCheck;
  });
  if (!finished) {
    std::fprintf(stderr, "the registration did not finish: %s\n",
                 guard ? qPrintable(guard->stepName()) : "gone");
    co_return std::nullopt;
  }
  runClock = nullptr;
  std::printf("    registration request answered at %6.1f ms, agent done at %6.1f ms\n", receivedAt,
              sentAt);
  const Run result{totalMs, double(checkAttempts * pause.count()), cpuMs};
  dialog->deleteLater();
  co_return result;
}

// The same peer calls as one registration after Next, straight through the clients: what the
// simulated peers and the loopback take, without the wizard.
QCoro::Task<double> peerCallsOnce(CloudCamApiCaller& caller, int run) {
  TesmoApiCaller agent(address(run));
  QElapsedTimer clock;
  clock.start();
  const QString info = co_await caller.startCameraRegistration(bench::kProject, bench::kCameraGroup,
                                                               QStringLiteral("Baseline"));
  co_await agent.setConnectionInfo(info);
  static_cast<void>(co_await caller.getCameras(bench::kProject));
  co_return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qputenv("ELVARO_DISCOVERY_ADDRESSES", "");
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 5;
  delays::setScale(1.0);

  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const auto cloud = bench::startCloud(100);
  if (!cloud) {
    return 1;
  }
  QJsonArray cameras;
  for (int run = 0; run < 3 * runs; ++run) {
    cameras.append(QJsonObject{{"address", address(run)}, {"serial", serial(run)}});
  }
  const auto agents =
      LabCamera::start(cameras, {QStringLiteral("--firmware-port"), QStringLiteral("0"),
                                 QStringLiteral("--cloud-control"), cloud->controlUrl()});
  if (!agents) {
    return 1;
  }
  previousHandler = qInstallMessageHandler(countAttempts);

  QWidget window;
  window.resize(960, 640);
  window.show();
  AppStates::commonStateProvider().setLoggedIn(true);
  AppStates::commonStateProvider().setCurrentProjectID(bench::kProject);

  const int result = bench::runMeasurement([&]() -> QCoro::Task<int> {
    const auto client = co_await cloud->loggedInClient();
    if (!client) {
      co_return 1;
    }
    std::vector<double> peers;
    for (int run = 0; run < runs; ++run) {
      peers.push_back(co_await peerCallsOnce(*client, 2 * runs + run));
    }
    const double peerMs = bench::median(peers);
    std::printf(
        "the peer calls of one registration straight through the clients (registration request, "
        "agent, one camera list read): median %6.1f ms\n",
        peerMs);
    // The wide box and the full-screen form: the wide box draws its card with a shadow.
    for (const bool wide : {true, false}) {
      window.resize(wide ? 960 : 400, wide ? 640 : 760);
      std::vector<double> totals;
      std::vector<double> pauses;
      std::vector<double> own;
      std::vector<double> cpu;
      std::printf(
          "registration, Next to finished, %s form (100 cameras in the project, delay "
          "scale 1):\n",
          wide ? "wide" : "full-screen");
      for (int each = 0; each < runs; ++each) {
        const int run = wide ? each : runs + each;
        const std::optional<Run> measured = co_await registerOnce(*client, window, run);
        if (!measured) {
          co_return 1;
        }
        totals.push_back(measured->totalMs);
        pauses.push_back(measured->pausesMs);
        own.push_back(measured->totalMs - measured->pausesMs);
        cpu.push_back(measured->cpuMs);
        std::printf(
            "  run %d: %8.1f ms, fixed pauses %6.0f ms, the rest %6.1f ms; processor time of the "
            "program %6.1f ms\n",
            each + 1, measured->totalMs, measured->pausesMs, measured->totalMs - measured->pausesMs,
            measured->cpuMs);
        std::fflush(stdout);
      }
      std::printf(
          "  median: %8.1f ms, fixed pauses %6.0f ms, the rest (program and peers) %6.1f ms, "
          "processor time %6.1f ms\n"
          "  the program's own share (the rest less the peer calls): %6.1f ms\n",
          bench::median(totals), bench::median(pauses), bench::median(own), bench::median(cpu),
          bench::median(own) - peerMs);
    }
    co_return 0;
  });
  return result;
}
