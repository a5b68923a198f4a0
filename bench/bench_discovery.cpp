// Discovery at scale: how many of N simulated cameras (answers spread over 500 ms) the Local tab
// lists after one run, for N = 100, 1,000 and 3,000 on two subnets and 10,000 on four, each
// inside its own namespace site; and the
// time of one rebuild of the list at 1,000 rows; and the unicast sweep of a /22 behind a router
// holding 200 cameras: how many one run finds, and when; and floods: one address answering each
// probe 90,000 times over (180,000 datagrams), and 1,000 cameras answering 64 KB datagrams. Every
// run reports the longest gap of the event loop (the longest the window could not react; goal
// 50 ms at most) and when the run ended (it ends at five seconds).
//
//   bench_discovery                    runs the whole benchmark (the runs need root for the site)
//   bench_discovery --inside N         one run, inside a site of N cameras (started by the above)
//   bench_discovery --sweep            only the sweep of the routed /22
//   bench_discovery --run N SUBNETS    only the run of N cameras on SUBNETS (1..4) subnets
//   bench_discovery --inside-sweep N   one run with the routed /22 of N cameras as a range
//   bench_discovery --flood            only the floods
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "models/address_ranges.h"
#include "models/app_states.h"
#include "models/delays.h"
#include "models/device_discoverer.h"
#include "models/logging.h"
#include "support/lab_process.h"
#include "support/lab_site.h"
#include "uis/local_devices_content.h"

namespace {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return condition();
}

// Runs this benchmark again inside a namespace site built with `siteOptions`, with `inside` as
// its arguments there. The simulated cameras answer within 500 ms and at the lowest priority:
// real cameras answer on CPUs of their own and take none from the program measured.
void runInSite(const QStringList& siteOptions, const QStringList& inside) {
  QProcess site;
  site.setProcessChannelMode(QProcess::ForwardedChannels);
  site.start(QStringLiteral(ELVARO_SOURCE_DIR "/lab/site/site"),
             QStringList{QStringLiteral("run")} + siteOptions +
                 QStringList{QStringLiteral("--probe-delay-max-ms"), QStringLiteral("500"),
                             QStringLiteral("--camera-niceness"), QStringLiteral("19"),
                             QStringLiteral("--camera-program"),
                             LabProcess::programPath(QStringLiteral("elvaro-lab-camera")),
                             QStringLiteral("--"), QCoreApplication::applicationFilePath()} +
                 inside);
  site.waitForFinished(600000);
}

// The longest time the event loop went without running a timer due every millisecond: how long
// the window could not react to anything; and when that gap ended, on `clock`.
class GapMeter {
 public:
  explicit GapMeter(const QElapsedTimer& clock) : clock_(clock), last_(clock.elapsed()) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      if (now - last_ > longest_) {
        longest_ = now - last_;
        endedAt_ = now;
      }
      last_ = now;
    });
    timer_.start(1);
  }
  qint64 longestMs() const { return longest_; }
  qint64 endedAtMs() const { return endedAt_; }

 private:
  const QElapsedTimer& clock_;
  QTimer timer_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 endedAt_ = 0;
};

int runInside(int cameras) {
  CloudCamApiCaller cloud(CloudSettings{}, [](const QUrl&) { return false; });
  QElapsedTimer clock;
  clock.start();
  LocalDevicesContent content(cloud);
  content.resize(800, 600);
  content.show();
  // Measured from the run's start on: the window's first drawing is no part of it.
  waitUntil([&] { return content.discoverer() != nullptr; }, 30000);
  const GapMeter gaps(clock);
  if (!waitUntil([&] { return content.discoverer() && !content.running(); }, 30000)) {
    std::printf("N = %5d: the run did not end\n", cameras);
    return 1;
  }
  const qint64 runTime = clock.elapsed();
  const qsizetype listed = content.rows()->rowCount();
  std::printf(
      "N = %5d: %5lld listed after one run (%.1f %%), run took %lld ms, longest event-loop gap "
      "%lld ms (ended at %lld ms), peak resident memory %.1f MiB; %lld datagrams received, %lld "
      "answers read\n",
      cameras, static_cast<long long>(listed), 100.0 * static_cast<double>(listed) / cameras,
      static_cast<long long>(runTime), static_cast<long long>(gaps.longestMs()),
      static_cast<long long>(gaps.endedAtMs()), bench::peakResident() / 1048576.0,
      static_cast<long long>(content.discoverer()->datagramsReceived()),
      static_cast<long long>(content.discoverer()->answersRead()));
  std::fflush(stdout);
  return 0;
}

// The routed cameras sit in 10.1.4.0/22, spread over its 1,022 addresses.
const QString sweptRange = QStringLiteral("10.1.4.0/22");

// One run of the discoverer as the Local tab makes it (five seconds), with the routed /22 as its
// range: the share of the routed cameras listed, when the sweep ended and when the last of them
// answered.
int runSweepInside(int cameras) {
  const AddressRange range = std::get<AddressRange>(parseAddressRange(sweptRange));
  DeviceDiscoverer discoverer;
  discoverer.setUnicastRanges({range});
  QElapsedTimer clock;
  clock.start();
  bool started = false;
  QCoro::Task<> task = discoverer.execute();
  QCoro::connect(std::move(task), &discoverer, [&] { started = true; });
  qint64 sweepEnded = -1;
  qint64 lastFound = -1;
  qsizetype seen = 0;
  waitUntil(
      [&] {
        if (sweepEnded < 0 && started && !discoverer.sweeping()) {
          sweepEnded = clock.elapsed();
        }
        if (discoverer.devices().size() != seen) {
          seen = discoverer.devices().size();
          lastFound = clock.elapsed();
        }
        return false;
      },
      5000);
  discoverer.endReceivingResponses();
  const qint64 runTime = clock.elapsed();
  qsizetype routed = 0;
  for (const Device& device : discoverer.devices()) {
    const auto parsed = parseAddressRange(device.ipAddress);
    if (std::holds_alternative<AddressRange>(parsed) &&
        range.contains(std::get<AddressRange>(parsed).first)) {
      ++routed;
    }
  }
  std::printf(
      "sweep of %s (%lld addresses), %d routed cameras: %lld listed after one run (%.1f %%); "
      "sweep took %lld ms, last answer at %lld ms, run %lld ms; %lld probes sent, %lld not sent\n",
      qPrintable(sweptRange), static_cast<long long>(range.size()), cameras,
      static_cast<long long>(routed), 100.0 * static_cast<double>(routed) / cameras,
      static_cast<long long>(sweepEnded), static_cast<long long>(lastFound),
      static_cast<long long>(runTime), static_cast<long long>(discoverer.unicastProbesSent()),
      static_cast<long long>(discoverer.unicastProbesFailed()));
  std::fflush(stdout);
  return 0;
}

// Writes `cameras` in the simulator's file format to `path`; false, with a line, when it cannot.
bool writeCameraFile(const QString& path, const QJsonArray& cameras) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson(QJsonDocument::Compact)) <
          0) {
    std::printf("cannot write the camera file %s\n", qPrintable(path));
    return false;
  }
  return true;
}

int sweepRun() {
  constexpr int kCameras = 200;
  const AddressRange range = std::get<AddressRange>(parseAddressRange(sweptRange));
  QJsonArray cameras;
  for (int i = 0; i < kCameras; ++i) {
    const quint32 address = range.at(qint64(i) * (range.size() - 1) / kCameras);
    cameras.append(
        QJsonObject{{"address", addressText(address)},
                    {"serial", QStringLiteral("FAR%1").arg(i + 1, 5, 10, QLatin1Char('0'))},
                    {"name", QStringLiteral("Routed camera %1").arg(i + 1)},
                    {"model", QStringLiteral("IPC-FAR")}});
  }
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("routed.json"));
  if (!folder.isValid() || !writeCameraFile(path, cameras)) {
    return 1;
  }
  runInSite({QStringLiteral("--cameras"), QStringLiteral("3"), QStringLiteral("--subnets"),
             QStringLiteral("1"), QStringLiteral("--routed-camera-file"), path},
            {QStringLiteral("--inside-sweep"), QString::number(kCameras)});
  return 0;
}

// One run of the Local tab inside a site of `cameras` generated cameras over `subnets` subnets.
int siteRun(int cameras, int subnets) {
  std::printf("%d cameras on %d subnets:\n", cameras, subnets);
  std::fflush(stdout);
  runInSite({QStringLiteral("--cameras"), QString::number(cameras), QStringLiteral("--subnets"),
             QString::number(subnets)},
            {QStringLiteral("--inside"), QString::number(cameras)});
  return 0;
}

void benchRebuild() {
  CloudCamApiCaller cloud(CloudSettings{}, [](const QUrl&) { return false; });
  LocalDevicesContent content(cloud);
  content.resize(800, 600);
  content.show();
  QList<Device> devices;
  QList<Camera> cameras;
  for (int i = 0; i < 1000; ++i) {
    const QString serial = QStringLiteral("SITE%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    // Shuffled by the stride so that the sort has work to do.
    const int host = (i * 7919) % 1000 + 1;
    devices.append(Device(QStringLiteral("%1.%2.%3.%4")
                              .arg(i % 2 ? 192 : 10)
                              .arg(i % 2 ? 168 : 0)
                              .arg(host / 256)
                              .arg(host % 256),
                          QStringLiteral("Site%20camera%20") + QString::number(i + 1),
                          QStringLiteral("IPC-SITE"), serial));
    if (i % 3 == 0) {
      cameras.append(Camera{QString::number(i), QString(), QString(), serial, QString()});
    }
  }
  content.showOffline(devices, cameras);
  QCoreApplication::processEvents();

  std::vector<double> rebuilds;
  std::vector<double> withPaint;
  for (int round = 0; round < 50; ++round) {
    QElapsedTimer timer;
    timer.start();
    content.rebuild();
    rebuilds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    content.repaint();
    withPaint.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(rebuilds.begin(), rebuilds.end());
  std::sort(withPaint.begin(), withPaint.end());
  std::printf(
      "rebuild at 1,000 rows: median %.2f ms (max %.2f ms); with the repaint: median %.2f ms "
      "(goal under 10 ms)\n",
      rebuilds[rebuilds.size() / 2], rebuilds.back(), withPaint[withPaint.size() / 2]);
  std::fflush(stdout);
}

// Every camera answers with one datagram of 64 KB that is nearly all serial number: each answer
// is dropped, and the memory stays what an ordinary run takes.
int hostileRun() {
  constexpr int kCameras = 1000;
  const QString answer =
      QStringLiteral(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope><e:Body><d:ProbeMatches>"
          "<d:ProbeMatch><d:Scopes>onvif://www.onvif.org/name/Huge onvif://www.onvif.org/serial/") +
      QString(65000, u'A') +
      QStringLiteral("</d:Scopes></d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>");
  QJsonArray cameras;
  for (int i = 1; i <= kCameras; ++i) {
    cameras.append(QJsonObject{{"address", QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256)},
                               {"discoveryAnswer", answer}});
  }
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("cameras.json"));
  if (!folder.isValid() || !writeCameraFile(path, cameras)) {
    return 1;
  }
  std::printf("hostile: every camera answers a 64 KB datagram of serial number\n");
  std::fflush(stdout);
  runInSite(
      {QStringLiteral("--camera-file"), path, QStringLiteral("--subnets"), QStringLiteral("1")},
      {QStringLiteral("--inside"), QString::number(kCameras)});
  return 0;
}

// One address answers each of the two probes 90,000 times over with an answer no camera sends
// (a control character in its model name), beside 100 ordinary cameras: the window must stay
// responsive and the run end on time, and the ordinary cameras are still listed.
int floodRun() {
  constexpr int kCameras = 100;
  const QString refused = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope><e:Body><d:ProbeMatches>"
      "<d:ProbeMatch><d:Scopes>onvif://www.onvif.org/name/Flood "
      "onvif://www.onvif.org/hardware/X&#x9b;1 onvif://www.onvif.org/serial/FLOOD1</d:Scopes>"
      "</d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>");
  QJsonArray cameras{QJsonObject{{"address", QStringLiteral("10.0.0.250")},
                                 {"discoveryAnswer", refused},
                                 {"discoveryFlood", 90000}}};
  for (int i = 1; i < kCameras; ++i) {
    cameras.append(
        QJsonObject{{"address", QStringLiteral("10.0.1.%1").arg(i)},
                    {"serial", QStringLiteral("FLD%1").arg(i, 5, 10, QLatin1Char('0'))}});
  }
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("cameras.json"));
  if (!folder.isValid() || !writeCameraFile(path, cameras)) {
    return 1;
  }
  std::printf(
      "flood: one address answers each probe 90,000 times (180,000 datagrams), beside %d "
      "cameras\n",
      kCameras - 1);
  std::fflush(stdout);
  runInSite(
      {QStringLiteral("--camera-file"), path, QStringLiteral("--subnets"), QStringLiteral("1")},
      {QStringLiteral("--inside"), QString::number(kCameras - 1)});
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  logging::install();  // as the program: FINE records are dropped
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--inside")) {
    if (!lab_site::inside()) {
      std::printf("--inside runs only inside the namespace site\n");
      return 2;
    }
    delays::setScale(1.0);
    return runInside(arguments[2].toInt());
  }
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--inside-sweep")) {
    if (!lab_site::inside()) {
      std::printf("--inside-sweep runs only inside the namespace site\n");
      return 2;
    }
    delays::setScale(1.0);
    return runSweepInside(arguments[2].toInt());
  }

  // Outside the site discovery may bind no address at all.
  qputenv("ELVARO_DISCOVERY_ADDRESSES", "");
  if (arguments.size() == 2 && arguments[1] == QLatin1String("--sweep")) {
    return geteuid() == 0 ? sweepRun() : 0;
  }
  if (arguments.size() == 4 && arguments[1] == QLatin1String("--run")) {
    return geteuid() == 0 ? siteRun(arguments[2].toInt(), arguments[3].toInt()) : 0;
  }
  if (arguments.size() == 2 && arguments[1] == QLatin1String("--flood")) {
    if (geteuid() != 0) {
      return 0;
    }
    const int flood = floodRun();
    return std::max(flood, hostileRun());
  }
  benchRebuild();
  if (geteuid() != 0) {
    std::printf("discovery runs skipped: the namespace site needs root\n");
    return 0;
  }
  for (int cameras : {100, 1000, 3000}) {
    siteRun(cameras, 2);
  }
  siteRun(10000, 4);
  sweepRun();
  const int flood = floodRun();
  return std::max(flood, hostileRun());
}
