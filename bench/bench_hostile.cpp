// What a hostile or broken peer costs the program: for each case, how the client ends, the peak
// resident memory of the whole process while it deals with the peer (goal: under 100 MB, except
// for a logs archive, which is held whole by design, up to 1 GiB), the time (a peer that drips
// its answer is given up after the request's overall time), and the bytes it logs.
//   bench_hostile
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "models/aes_encryption.h"
#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "models/local_device_connector.h"
#include "models/tesmo_api_caller.h"
#include "support/lab_camera.h"
#include "support/lab_cloud.h"
#include "support/loopback.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr qint64 kLogsArchiveBytes = 64 * 1024 * 1024;
// The simulated firmware listens here: port 80 needs root.
constexpr quint16 kFirmwarePort = 28081;

// Every log line's size, instead of printing it.
qint64 loggedBytes = 0;

// Replaces Qt's own handler, so log lines are measured and not shown. The size is the message in
// UTF-8 plus one byte for the line end: "abc" counts as 4.
void countLogLine(QtMsgType type, const QMessageLogContext&, const QString& line) {
  if (type != QtDebugMsg) {  // FINE records are off unless the user turns them on
    loggedBytes += line.toUtf8().size() + 1;
  }
}

// One case: the client's call against its peer; what it returned or threw is the outcome.
QCoro::Task<> measureCase(QString name, std::function<QCoro::Task<QString>()> call) {
  // The peak is reset for every case; otherwise the case that may hold up to 1 GiB would hide the
  // peaks of those after it.
  const double baseline = static_cast<double>(bench::resetPeakResident());
  loggedBytes = 0;
  QElapsedTimer clock;
  clock.start();
  QString outcome;
  try {
    // The function object is a by-value parameter and lives in this coroutine's frame, so the
    // captures of a lambda coroutine stay valid until its result is in.
    outcome = co_await call();
  } catch (const Exception& failure) {
    outcome = failure.toString();
  }
  const double milliseconds = clock.nsecsElapsed() / 1e6;
  const double peak = static_cast<double>(bench::peakResident());
  // With 40 MiB before the case and a peak of 72, this prints 72.0 and 32.0 over. The outcome is
  // cut to 100 characters so that a long failure text cannot flood the report.
  std::printf(
      "%s\n  -> %s\n  peak %.1f MiB (%.1f MiB over the process before), %.0f ms, %lld bytes "
      "logged\n",
      qPrintable(name), qPrintable(outcome.left(100)), peak / kMiB, (peak - baseline) / kMiB,
      milliseconds, static_cast<long long>(loggedBytes));
}

// Builds a full HTTP reply with a matching length, so what the client meets is a well-formed
// message with an unusual body: "{}" gets Content-Length 2.
QString rawReply(const QByteArray& body) {
  return QString::fromLatin1(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
      QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// A /ServerInfo object of `members` members, as quadratic member lookup once met it.
QByteArray serverInfoOfMembers(int members) {
  // The real member comes first and the filler m0, m1, ... follows. 80,000 fillers make 868,906
  // bytes, which is under the 1 MiB cap named for this call, so the size alone does not get the
  // object refused.
  QByteArray body = "{\"APIVersion\":3";
  for (int i = 0; i < members; ++i) {
    body += ",\"m" + QByteArray::number(i) + "\":0";
  }
  return body + '}';
}

// The benchmark's own loopback address of the case `host`.
QString address(int host) {
  return loopback::address(loopback::benchPeers, 0, host);
}

// The simulated agents, one a case, on the benchmark's own loopback addresses.
QJsonArray agentCameras() {
  const auto camera = [](int host, QJsonObject members) {
    members["address"] = address(host);
    return members;
  };
  return {
      camera(1, {{"fault", "endlessBody"}, {"faultPaths", QJsonArray{"/Config"}}}),
      camera(2, {{"fault", "endlessHeader"}}),
      camera(3, {{"fault", "endlessBody"}, {"faultPaths", QJsonArray{"/ServerInfo"}}}),
      camera(4,
             {{"overrides", QJsonObject{{"/ServerInfo", rawReply(serverInfoOfMembers(80000))}}}}),
      camera(5, {{"overrides",
                  QJsonObject{{"/CustomConfig", rawReply(QByteArray(2 * 1024 * 1024, 'x'))}}}}),
      camera(6, {{"logsSize", kLogsArchiveBytes},
                 {"fault", "cutReset"},
                 {"faultPaths", QJsonArray{"/Logs"}}}),
      camera(7, {{"fault", "endlessBody"}, {"faultPaths", QJsonArray{"/Logs"}}}),
      camera(8, {{"fault", "trickle"}, {"trickleBytes", 1}, {"trickleIntervalMs", 5000}}),
      camera(9, {{"firmwareFault", "deepJson"}}),
      camera(10, {{"firmwareFault", "drip"}}),
      camera(11, {{"firmwareFault", "processing"}}),
  };
}

// The cases run strictly one after another, because the peak memory and the logged bytes belong to
// the whole process and overlapping cases would mix their figures. Each one talks to its own host
// through its own client, so nothing carries over from the peer before.
QCoro::Task<> agentCases() {
  // A number as the outcome means the call returned a configuration of that size; a failure text
  // means that it threw.
  co_await measureCase(QStringLiteral("agent: endless body to getConfig (cap 16 MiB)"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(1));
                         co_return QString::number((co_await agent.getConfig()).size());
                       });
  co_await measureCase(QStringLiteral("agent: endless header to getServerInfo"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(2));
                         co_return QString::number((co_await agent.getServerInfo()).apiVersion);
                       });
  co_await measureCase(QStringLiteral("agent: endless body to getServerInfo (cap 1 MiB)"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(3));
                         co_return QString::number((co_await agent.getServerInfo()).apiVersion);
                       });
  co_await measureCase(QStringLiteral("agent: /ServerInfo object of 80,000 members (0.9 MiB)"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(4));
                         const ServerInfo info = co_await agent.getServerInfo();
                         co_return QStringLiteral("read, API version %1").arg(info.apiVersion);
                       });
  // The logged bytes are the figure to read here: the reply body is 2,097,152 bytes, so a log line
  // that carried it whole would show as over two million.
  co_await measureCase(QStringLiteral("agent: 2 MiB reply to a command (setCustomConfig), logged"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(5));
                         co_await agent.setCustomConfig(QStringLiteral("x"));
                         co_return QStringLiteral("done");
                       });
  co_await measureCase(
      QStringLiteral("agent: getLogs of 64 MiB reset after half (the archive is held whole)"),
      []() -> QCoro::Task<QString> {
        TesmoApiCaller agent(address(6));
        co_return QString::number((co_await agent.getLogs()).size());
      });
  co_await measureCase(QStringLiteral("agent: endless body to getLogs (cap 1 GiB, held whole)"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(7));
                         co_return QString::number((co_await agent.getLogs()).size());
                       });
  // One byte every 5 s is 12 bytes a minute. Data keeps arriving, so a timeout on silence longer
  // than 5 s would not end this call; a limit on the whole request does.
  co_await measureCase(QStringLiteral("agent: reply dripped a byte every 5 s to getServerInfo"),
                       []() -> QCoro::Task<QString> {
                         TesmoApiCaller agent(address(8));
                         co_return QString::number((co_await agent.getServerInfo()).apiVersion);
                       });
}

// A connector to one of the simulated cameras' firmware.
std::unique_ptr<LocalDeviceConnector> firmware(int host) {
  auto connector =
      LocalDeviceConnector::forCamera(QStringLiteral("Uniview"), address(host),
                                      QStringLiteral("admin"), QStringLiteral("lab-admin"));
  connector->port = kFirmwarePort;
  return connector;
}

QCoro::Task<> firmwareCases() {
  // Returns the call for measureCase() to start later, so the host is captured by value:
  // linkStatus has already returned by then. The connector is a local of the inner coroutine and
  // lives across its wait.
  const auto linkStatus = [](int host) {
    return [host]() -> QCoro::Task<QString> {
      const auto connector = firmware(host);
      co_return QString::fromStdString((co_await connector->getWiFiLinkStatus()).dump()).left(60);
    };
  };
  // At two bytes a level the text is small and the depth is the load: a parser that recurses would
  // use stack for every level.
  co_await measureCase(
      QStringLiteral("firmware: answer nested 35,000 levels deep (70 KB) to getWiFiLinkStatus"),
      linkStatus(9));
  co_await measureCase(
      QStringLiteral("firmware: answer dripped a byte every 5 s to getWiFiLinkStatus"),
      linkStatus(10));
  // A 1xx status is an interim answer, after which the client must go on waiting for the final
  // one. The connection is therefore never silent for long, yet brings no result.
  co_await measureCase(
      QStringLiteral("firmware: \"102 Processing\" every 5 s to getWiFiLinkStatus"),
      linkStatus(11));
}

// A megabyte that opens an array and fills it with empty arrays; sent fifteen times over, the
// most values an answer under the cap can make the parser build (the text never ends, so only
// a reader that stops early is spared building them all).
QString denseArrays() {
  // (1,048,576 - 1) / 3 is 349,525 copies of three characters, which with the opening bracket
  // makes exactly 1 MiB. Fifteen of them hold 5,242,875 empty arrays. Each repeat opens one more
  // level right after a comma, so the text stays valid JSON as far as it goes.
  return QLatin1Char('[') + QStringLiteral("[],").repeated((1024 * 1024 - 1) / 3);
}

QCoro::Task<> cloudCases(LabCloud& lab) {
  const auto client = co_await lab.loggedInClient();
  if (!client) {
    co_return;
  }
  const auto projects = [&client]() -> QCoro::Task<QString> {
    co_return QStringLiteral("%1 projects").arg((co_await client->getProjects()).size());
  };
  const auto fault = [&lab](const LabCloud::Json& members) {
    lab.control("DELETE", QStringLiteral("/lab/faults"));
    const LabCloud::Json answer = lab.control("POST", QStringLiteral("/lab/faults"), members);
    return answer.is_object() && !answer.contains("error");
  };
  if (fault({{"path", "/api/v1/projects/"},
             {"mode", "custom"},
             {"body", std::string(1024 * 1024, ' ')},
             {"repeat", 17}})) {
    co_await measureCase(QStringLiteral("cloud: answer of 17 MiB to getProjects (cap 16 MiB)"),
                         projects);
  }
  if (fault({{"path", "/api/v1/projects/"},
             {"mode", "custom"},
             {"body", denseArrays().toStdString()},
             {"repeat", 15}})) {
    co_await measureCase(QStringLiteral("cloud: 15 MiB of 5.2 million empty arrays to getProjects"),
                         projects);
  }
  if (fault({{"path", "/api/v1/projects/*"}, {"mode", "cut-reset"}})) {
    co_await measureCase(QStringLiteral("cloud: page of 100 cameras reset after half"),
                         [&]() -> QCoro::Task<QString> {
                           co_return QStringLiteral("%1 cameras")
                               .arg((co_await client->getCameras(bench::kProject)).size());
                         });
  }
  lab.control("DELETE", QStringLiteral("/lab/faults"));
}

QCoro::Task<> registrationFileCases() {
  // The inner block frees the 64 MiB of commas before measureCase() takes its baseline, so the
  // preparation does not count as the client's memory.
  QString crafted;
  {
    const QByteArray commas(64 * 1024 * 1024, ',');
    // qCompress() puts a four-byte length before the zlib stream; mid(4) drops it. Deflate reaches
    // about 1000 to 1 at best, so 64 MiB becomes some 65 KB, or about 87 KB in Base64.
    crafted = QString::fromLatin1(qCompress(commas, 9).mid(4).toBase64());
  }
  const QString name = QStringLiteral("registration file: %1 KB that inflates to 64 Mi commas")
                           .arg(crafted.size() / 1000);
  // An empty text counts as a refusal, and a thrown Exception shows as its own text. "decrypted?"
  // marks a result that should not have come out.
  co_await measureCase(name, [&]() -> QCoro::Task<QString> {
    const QString text = co_await AesEncryption::decryptCloudRecIni(crafted);
    co_return text.isEmpty() ? QStringLiteral("refused") : QStringLiteral("decrypted?");
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  LabProcess::setLoggingRules(bench::kLabLoggingRules);
  const auto agents = LabCamera::start(
      agentCameras(), {QStringLiteral("--firmware-port"), QString::number(kFirmwarePort)});
  if (!agents) {
    return 1;
  }
  const auto cloud = bench::startCloud(100);
  if (!cloud) {
    return 1;
  }
  qInstallMessageHandler(countLogLine);
  return bench::runMeasurement([&]() -> QCoro::Task<int> {
    co_await agentCases();
    co_await firmwareCases();
    co_await cloudCases(*cloud);
    co_await registrationFileCases();
    co_return 0;
  });
}
