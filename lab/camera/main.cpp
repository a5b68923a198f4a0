// elvaro-lab-camera: simulated cameras for tests and the demo site. See README.md.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cstdio>
#include <set>

#include "camera_lab.h"

namespace {
Q_LOGGING_CATEGORY(lc, "main")

int signalPipe[2];

// Runs in signal context, where few functions may be called; write() is one of them. The byte
// wakes the notifier in main(), which does the real work in the event loop.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

int fail(const QString& message) {
  std::fprintf(stderr, "elvaro-lab-camera: %s\n", qPrintable(message));
  return 2;
}

// Fills what a camera description left out with values derived from its address.
void completeDefaults(CameraSettings& settings, const Json& given) {
  // The address must have been applied to the settings before this call, because the serial and
  // the name are computed from it.
  const quint32 ip = settings.address.toIPv4Address();
  // The test is on the description and not on the setting, so a member that was given stays as it
  // is even when it is an empty string.
  if (!given.contains("serial")) {
    settings.serial = QStringLiteral("LAB%1").arg(ip, 8, 16, QLatin1Char('0')).toUpper();
  }
  if (!given.contains("name")) {
    settings.name = QStringLiteral("Camera %1").arg(ip & 0xff);
  }
  if (!given.contains("password")) {
    settings.password = QStringLiteral("lab-admin");
  }
}
}  // namespace

int main(int argc, char** argv) {
  // A test that crashes must not leave its lab behind, holding the test's addresses. Only when the
  // test asks: a script that starts the lab from a subshell leaves it running on purpose.
  if (qEnvironmentVariableIsSet("ELVARO_LAB_EXIT_WITH_PARENT")) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("elvaro-lab-camera"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Simulated cameras: the Elvaro agent on TCP, the firmware's HTTP interface and the "
      "WS-Discovery responder on UDP, one per camera address. Prints \"READY <json>\" once "
      "everything listens; ends on SIGTERM."));
  parser.addHelpOption();
  // Registers an option with the parser and returns a copy, which serves later as the key for
  // isSet() and value(). Without a value name the option is a plain switch that takes no argument.
  const auto option = [&](const char* name, const char* description, const char* value = nullptr,
                          const char* defaultValue = nullptr) {
    QCommandLineOption result(QString::fromLatin1(name), QString::fromLatin1(description));
    if (value) {
      result.setValueName(QString::fromLatin1(value));
    }
    if (defaultValue) {
      result.setDefaultValue(QString::fromLatin1(defaultValue));
    }
    parser.addOption(result);
    return result;
  };
  const auto camerasFile = option("cameras", "JSON file describing the cameras.", "file");
  const auto address = option("address", "Address of the one camera (instead of --cameras).", "ip");
  const auto vendor = option("vendor", "Uniview or Vivotek.", "vendor", "Uniview");
  const auto name = option("name", "Device name.", "text");
  const auto model = option("model", "Model (hardware) name.", "text");
  const auto serial = option("serial", "Serial number.", "text");
  const auto password = option("password", "The camera's admin password.", "text");
  const auto apiVersion = option("api-version", "The agent's API version.", "n", "3");
  const auto listening = option("listening-seconds", "Listening seconds at start.", "n", "600");
  const auto clientStatus = option("client-status", "ClientStatus: 0, 1 or 3.", "n", "0");
  const auto adminRights = option("admin-rights-held", "The agent starts with admin rights.");
  const auto fault = option("fault", "Fault mode of the agent (see README.md).", "mode", "none");
  const auto keys = option("keys", "Agent key table {\"keys\": {...}}.", "file");
  const auto agentPort = option("agent-port", "TCP port of the agents.", "port", "60013");
  const auto discoveryPort = option("discovery-port", "UDP port of discovery.", "port", "3702");
  const auto firmwarePort =
      option("firmware-port", "TCP port of every Uniview camera's firmware (0: no firmware).",
             "port", "80");
  const auto probeDelay =
      option("probe-delay-max-ms", "Largest random delay before a ProbeMatch.", "ms", "500");
  const auto controlPort =
      option("control-port", "Port of the control interface on 127.0.0.1 (0: any).", "port", "0");
  const auto cloudControl =
      option("cloud-control",
             "Base URL of the simulated cloud's control interface (its \"control_url\", "
             "ending in /lab/); new registrations are completed there.",
             "url");
  const auto cloudCa =
      option("cloud-ca", "CA certificates (PEM) trusted for --cloud-control.", "file");
  const auto broadcastProbes = option(
      "broadcast-probes",
      "Also answer probes sent to 255.255.255.255 (only inside a network namespace of our own).");
  // Ends the process itself for --help and for unknown options, so the code below sees a
  // well-formed command line.
  parser.process(app);

  // Cameras.
  Json descriptions = Json::array();
  if (parser.isSet(camerasFile)) {
    QFile file(parser.value(camerasFile));
    if (!file.open(QIODevice::ReadOnly)) {
      return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    // With exceptions switched off, text that is not JSON gives a discarded value. That is neither
    // object nor array, so it ends in the error of the last branch.
    const auto document = Json::parse(file.readAll().toStdString(), nullptr, false);
    // The document is const, and operator[] on a const object needs an existing key, so contains()
    // has to come first.
    if (document.is_object() && document.contains("cameras") && document["cameras"].is_array()) {
      descriptions = document["cameras"];
    } else if (document.is_array()) {
      descriptions = document;
    } else {
      return fail(QStringLiteral("%1 must hold {\"cameras\": [...]}").arg(file.fileName()));
    }
  } else if (parser.isSet(address)) {
    // Gives nothing for text that is not a whole number, so that the caller can name the option in
    // its message.
    const auto integer = [&](const QCommandLineOption& which) -> std::optional<qint64> {
      bool valid = false;
      const qint64 value = parser.value(which).toLongLong(&valid);
      return valid ? std::optional(value) : std::nullopt;
    };
    // The single camera is written as the same kind of JSON description a file would hold, so both
    // ways go through one loop and one set of checks below.
    Json camera{{"address", parser.value(address).toStdString()},
                {"vendor", parser.value(vendor).toStdString()},
                {"fault", parser.value(fault).toStdString()},
                {"adminRightsHeld", parser.isSet(adminRights)}};
    // These three have default values on the command line, so they are present in the description
    // whether or not they were typed.
    for (const auto& [key, which] :
         {std::pair{"apiVersion", &apiVersion}, std::pair{"listeningSeconds", &listening},
          std::pair{"clientStatus", &clientStatus}}) {
      const auto value = integer(*which);
      if (!value) {
        return fail(QStringLiteral("--%1 must be an integer").arg(which->names().first()));
      }
      camera[key] = *value;
    }
    // These are copied just when they were typed. A missing key is what tells completeDefaults()
    // to derive the serial, name or password.
    for (const auto& [key, which] :
         {std::pair{"name", &name}, std::pair{"model", &model}, std::pair{"serial", &serial},
          std::pair{"password", &password}}) {
      if (parser.isSet(*which)) {
        camera[key] = parser.value(*which).toStdString();
      }
    }
    descriptions.push_back(camera);
  } else {
    return fail(QStringLiteral("give --cameras <file> or --address <ip>"));
  }

  std::vector<CameraSettings> cameras;
  // Holds the addresses seen so far in numeric form, to find two cameras that would claim the same
  // one.
  std::set<quint32> addresses;
  for (const Json& description : descriptions) {
    CameraSettings settings;
    if (!description.is_object() || !description.contains("address")) {
      return fail(QStringLiteral("every camera needs an \"address\""));
    }
    if (auto error = settings.apply(description)) {
      return fail(*error);
    }
    // Comes after apply(), which sets the address the derived values need.
    completeDefaults(settings, description);
    // insert() reports false in its second member when the number was there already.
    if (!addresses.insert(settings.address.toIPv4Address()).second) {
      return fail(
          QStringLiteral("two cameras have the address %1").arg(settings.address.toString()));
    }
    cameras.push_back(std::move(settings));
  }

  // Key table: a table that was asked for must load; the default one may be missing.
  AgentCipher::KeyTable table;
  const QString keysFile =
      parser.isSet(keys) ? parser.value(keys) : QStringLiteral(ELVARO_DEFAULT_KEYS_FILE);
  // A failure ends the program if --keys was given; with the built-in path it is logged and the
  // lab starts with the table as it is.
  if (auto error = AgentCipher::loadKeyFile(keysFile, table)) {
    if (parser.isSet(keys)) {
      return fail(*error);
    }
    qCWarning(lc).noquote() << *error << "- /LogIn and registration files will not decrypt";
  }

  CameraLab::Options options;
  options.keysFile = keysFile;
  // Reads one port option into its target and leaves the target untouched on failure. Zero passes,
  // since some options give it a meaning of their own.
  const auto port = [&](const QCommandLineOption& which, quint16& target) {
    bool valid = false;
    const uint value = parser.value(which).toUInt(&valid);
    // The range is checked before the cast to 16 bits; otherwise 65536 would turn into port 0
    // unnoticed.
    if (!valid || value > 65535) {
      return false;
    }
    target = static_cast<quint16>(value);
    return true;
  };
  if (!port(agentPort, options.agentPort) || !port(discoveryPort, options.discoveryPort) ||
      !port(firmwarePort, options.firmwarePort) || !port(controlPort, options.controlPort)) {
    return fail(QStringLiteral("ports must be numbers from 0 to 65535"));
  }
  bool delayValid = false;
  options.maxProbeDelayMs = parser.value(probeDelay).toInt(&delayValid);
  // toInt() gives 0 for bad text, so the flag is needed to tell that apart from a real delay of 0.
  if (!delayValid || options.maxProbeDelayMs < 0) {
    return fail(QStringLiteral("--probe-delay-max-ms must be a number of milliseconds"));
  }
  if (parser.isSet(cloudControl)) {
    options.cloudControl = QUrl(parser.value(cloudControl), QUrl::StrictMode);
    const QString scheme = options.cloudControl.scheme();
    // Strict parsing leaves a malformed URL invalid instead of repairing it, and the scheme test
    // turns down text such as a bare host name.
    if (!options.cloudControl.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
      return fail(QStringLiteral("--cloud-control must be an http or https URL"));
    }
  }
  options.cloudCaFile = parser.value(cloudCa);
  options.broadcastProbes = parser.isSet(broadcastProbes);

  CameraLab lab(options, table, std::move(cameras));
  // Has to succeed before READY is printed, because that line tells the reader that everything
  // listens.
  if (auto error = lab.start()) {
    return fail(*error);
  }

  // The pair must exist before the handlers are installed, since onSignal() writes to its second
  // end. A signal that arrives before the event loop runs leaves its byte waiting in the socket.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
    return fail(QStringLiteral("cannot set up signal handling"));
  }
  // Turns the byte from the signal handler into an ordinary event, where logging and quit() are
  // allowed.
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte;
    // The byte is taken out so that the notifier does not fire again for it.
    [[maybe_unused]] const auto bytes = ::read(signalPipe[0], &byte, 1);
    qCInfo(lc).noquote() << "ending";
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are restarted where the system supports it, instead of
  // failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::printf("READY %s\n", lab.readyInfo().dump().c_str());
  // Standard output is fully buffered when it goes to a pipe, so without the flush a script
  // waiting for READY would not see the line.
  std::fflush(stdout);
  return app.exec();
}
