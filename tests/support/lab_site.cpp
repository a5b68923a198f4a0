/*
 * Each control call runs the site script as a child process and reads its standard output as JSON.
 * Failure travels as a discarded value, which reportRegistrationsTo turns into false and
 * startCloud into an empty pointer.
 */
#include "support/lab_site.h"

#include <QProcess>
#include <nlohmann/json.hpp>

#include "support/lab_cloud.h"

namespace lab_site {

bool inside() {
  return qEnvironmentVariableIsSet("ELVARO_SITE");
}

nlohmann::json control(const QString& method, const QString& path, const QString& body, bool far) {
  QStringList arguments{QStringLiteral("control")};
  if (far) {
    arguments << QStringLiteral("--far");
  }
  arguments << method << path;
  if (!body.isEmpty()) {
    arguments << body;
  }
  QProcess process;
  process.start(qEnvironmentVariable("ELVARO_SITE_SCRIPT"), arguments);
  // Blocks for up to 30 seconds; a script that cannot start, times out, crashes or exits non-zero
  // gives the same discarded value.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return nlohmann::json::value_t::discarded;
  }
  // With exceptions off, output that is not JSON also comes back discarded.
  return nlohmann::json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
}

bool reportRegistrationsTo(const QString& controlUrl) {
  const nlohmann::json answer =
      control(QStringLiteral("PUT"), QStringLiteral("/cloud-control"),
              QString::fromStdString(nlohmann::json{{"url", controlUrl.toStdString()}}.dump()));
  // The object check must come first: value() throws on anything else, a discarded answer
  // included.
  return answer.is_object() && answer.value("url", std::string()) == controlUrl.toStdString();
}

std::unique_ptr<LabCloud> startCloud(const QStringList& project) {
  const QString user = QStringLiteral("installer@example.com");
  auto cloud = LabCloud::start(
      QStringList{QStringLiteral("--address"), QStringLiteral("10.0.255.254"),
                  QStringLiteral("--control-port"), QStringLiteral("0"), QStringLiteral("--user"),
                  user + QStringLiteral(":secret"), QStringLiteral("--auto-approve"), user} +
      project);
  // The cloud must be running before its control URL can be passed on.
  if (!cloud || !reportRegistrationsTo(cloud->controlUrl())) {
    return {};
  }
  return cloud;
}

}  // namespace lab_site
