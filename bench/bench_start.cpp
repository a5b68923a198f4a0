// Start-up of the program: time from process start to the home window shown, and resident
// memory at that moment, over several runs. Needs a display (scripts/bench provides Xvfb):
//   bench_start <path to elvaro-assistant> [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) {
    return -1;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      return line.mid(6).trimmed().split(' ').first().toLong();
    }
  }
  return -1;
}

void print(const char* what, std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  std::printf("%-28s median %8.1f %s   min %8.1f   max %8.1f   (%zu runs)\n", what,
              values[values.size() / 2], unit, values.front(), values.back(), values.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_start <elvaro-assistant> [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? atoi(argv[2]) : 10;
  std::vector<double> startMs;
  std::vector<double> rssMiB;
  for (int run = 0; run < runs; ++run) {
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    // The Local tab discovers at start: outside the namespace site it may bind no address.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("ELVARO_SITE"))) {
      environment.insert(QStringLiteral("ELVARO_DISCOVERY_ADDRESSES"), QString());
    }
    app.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    app.start(QString::fromLocal8Bit(argv[1]), {});
    QByteArray output;
    bool shown = false;
    while (!shown && clock.elapsed() < 20000 && app.state() != QProcess::NotRunning) {
      app.waitForReadyRead(20);
      output += app.readAll();
      shown = output.contains("Home page shown");
    }
    if (!shown) {
      std::fprintf(stderr, "run %d: the home page was not shown:\n%s\n", run, output.constData());
      return 1;
    }
    startMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    rssMiB.push_back(static_cast<double>(residentKiB(app.processId())) / 1024.0);
    app.kill();
    app.waitForFinished();
  }
  print("start to home window shown", startMs, "ms ");
  print("resident memory after start", rssMiB, "MiB");
  return 0;
}
