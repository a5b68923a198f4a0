// The registration-file cipher: encrypt and decrypt throughput for the largest registration file
// the cipher accepts, loading and rewriting it as a Configuration, what refusing a larger one
// costs, and the time the key-table load takes (it runs on the event loop at start-up, so it is
// time the first window could be kept waiting). It ends on its own, a failure included.
//   bench_cipher [runs]
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "models/configuration.h"
#include "support/sync_wait.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A registration file of exactly `size` bytes in UTF-8: the device member and a long list of
// other members, padded with blanks to the size.
QString registrationFile(qsizetype size) {
  QByteArray text(
      "{\"device\":{\"admin_pass\":\"Adm1n#pass\",\"serial_num\":\"UNV-2109-0042\","
      "\"user\":\"elvaro\",\"pass\":\"p@ss,word\"},\"history\":[");
  const QByteArray end("{}]}");
  for (int event = 0;; ++event) {
    const QByteArray entry =
        QStringLiteral("{\"at\":%1,\"event\":\"接続 reconnected\",\"ok\":true},")
            .arg(event)
            .toUtf8();
    if (text.size() + entry.size() + end.size() > size) {
      break;
    }
    text += entry;
  }
  text += QByteArray(size - text.size() - end.size(), ' ') + end;
  return QString::fromUtf8(text);
}

double milliseconds(const std::function<void()>& work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void print(const char* what, std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  std::printf("%-44s median %9.2f %s   min %9.2f   max %9.2f   (%zu runs)\n", what,
              values[values.size() / 2], unit, values.front(), values.back(), values.size());
}

// Log lines are composed as in the program but not written: the figures are the cipher's.
void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
  qInstallMessageHandler(discard);

  // One key-table load per process: the table is loaded once and then stays.
  if (argc > 1 && QByteArray(argv[1]) == "--init-once") {
    std::printf("%f\n", milliseconds([] { sync_wait::run(AesEncryption::init()); }));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

  std::vector<double> initMs;
  for (int run = 0; run < runs; ++run) {
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--init-once")});
    if (!self.waitForFinished(30000) || self.exitCode() != 0) {
      std::fprintf(stderr, "the key-table load failed\n");
      return 1;
    }
    initMs.push_back(self.readAllStandardOutput().trimmed().toDouble());
  }

  sync_wait::run(AesEncryption::init());
  const QString text = registrationFile(AesEncryption::maxPlaintextLength);
  const QString tooLong = registrationFile(AesEncryption::maxPlaintextLength + 64 * 1024);
  std::vector<double> refusedMs;
  const double sizeMiB = static_cast<double>(text.toUtf8().size()) / kMiB;
  std::vector<double> encryptMiBs;
  std::vector<double> decryptMiBs;
  std::vector<double> loadMs;
  std::vector<double> updateMs;
  for (int run = 0; run < runs; ++run) {
    QString encrypted;
    encryptMiBs.push_back(sizeMiB / milliseconds([&] {
                            encrypted = sync_wait::run(AesEncryption::encryptCloudRecIni(text));
                          }) *
                          1000.0);
    QString decrypted;
    decryptMiBs.push_back(sizeMiB / milliseconds([&] {
                            decrypted =
                                sync_wait::run(AesEncryption::decryptCloudRecIni(encrypted));
                          }) *
                          1000.0);
    if (decrypted != text) {
      std::fprintf(stderr, "the round trip changed the text\n");
      return 1;
    }
    bool refused = false;
    refusedMs.push_back(milliseconds([&] {
      try {
        static_cast<void>(sync_wait::run(AesEncryption::encryptCloudRecIni(tooLong)));
      } catch (const RangeException&) {
        refused = true;
      }
    }));
    if (!refused) {
      std::fprintf(stderr, "a text over the cipher's limit was accepted\n");
      return 1;
    }
    Configuration configuration;
    loadMs.push_back(
        milliseconds([&] { sync_wait::run(configuration.loadEncrypted(encrypted.toLatin1())); }));
    configuration.adminPassword = QStringLiteral("new password");
    updateMs.push_back(milliseconds([&] { sync_wait::run(configuration.update()); }));
    if (configuration.decrypted().isEmpty() || configuration.encrypted().isEmpty()) {
      std::fprintf(stderr, "the registration file did not load\n");
      return 1;
    }
  }

  std::printf("registration file of %.2f MiB (the largest the cipher accepts)\n", sizeMiB);
  print("encryptCloudRecIni throughput", encryptMiBs, "MiB/s");
  print("decryptCloudRecIni throughput", decryptMiBs, "MiB/s");
  print("Configuration.loadEncrypted (decrypt+check)", loadMs, "ms   ");
  print("Configuration.update (rewrite+encrypt)", updateMs, "ms   ");
  print("encryptCloudRecIni refusing a longer text", refusedMs, "ms   ");
  print("key-table load (init, fresh process)", initMs, "ms   ");
  return 0;
}
