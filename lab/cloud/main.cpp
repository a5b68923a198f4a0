// elvaro-lab-cloud: a simulated Elvaro cloud service for tests and demos (see README.md).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <cstdio>
#include <stdexcept>

#include "cloud_service.h"
#include "cloud_world.h"
#include "http_server.h"
#include "issued_secrets.h"
#include "test_ca.h"

namespace {
Q_LOGGING_CATEGORY(lc, "main")

int signalPipe[2] = {-1, -1};

// Runs in signal context, where only a few calls such as write are permitted, so it just passes a
// byte to the notifier in main, which does the real work inside the event loop.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Leaves stdout alone, which carries the READY line. It exits instead of throwing, so the try
// blocks in main do not catch it, and std::exit skips the destructors of main's local objects.
[[noreturn]] void usageError(const QString& text) {
  std::fprintf(stderr, "elvaro-lab-cloud: %s\n", qPrintable(text));
  std::exit(2);
}

// "A:B:C" with at least `minimum` parts; the last part keeps any further colons.
QStringList fields(const QString& value, int minimum, int maximum, const char* form) {
  QStringList parts;
  QString rest = value;
  // Splits off at most maximum - 1 parts from the left. With a maximum of 3, "p1:g1:Hall: north"
  // gives "p1", "g1" and "Hall: north": the loop stops at two parts and the rest is added whole.
  while (parts.size() < maximum - 1 && rest.contains(QLatin1Char(':'))) {
    parts << rest.section(QLatin1Char(':'), 0, 0);
    rest = rest.section(QLatin1Char(':'), 1);
  }
  parts << rest;
  // An empty part is refused wherever it stands, so "5:" fails for N[:PROJECT] although "5"
  // passes. Callers may therefore read an empty optional part as left out.
  if (parts.size() < minimum || parts.contains(QString())) {
    usageError(QStringLiteral("expected %1, got \"%2\"").arg(QLatin1String(form), value));
  }
  return parts;
}

// The default minimum lets 0 through; callers that need at least 1 pass it. toInt also reports
// failure for empty text and for values beyond int, so these end in the same usage error.
int positiveNumber(const QString& text, const char* option, int minimum = 0) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < minimum) {
    usageError(QStringLiteral("--%1 needs a number of at least %2")
                   .arg(QLatin1String(option))
                   .arg(minimum));
  }
  return value;
}

// A named project must exist already; a default one is created only when no id is given and the
// world has no project. The result is a reference, so what the callers add lands in the world
// itself.
LabProject& projectOrFirst(CloudWorld& world, const QString& id) {
  if (!id.isEmpty()) {
    LabProject* project = world.findProject(id.toStdString());
    if (!project) {
      usageError(QStringLiteral("unknown project \"%1\"").arg(id));
    }
    return *project;
  }
  if (world.projects.empty()) {
    return world.addProject("lab-project", "Lab project");
  }
  return world.projects.front();
}

}  // namespace

// Builds the world from the options, prepares the certificate, starts the servers, and only then
// prints READY and enters the event loop. A value refused on the way ends in usageError with
// status 2, before READY is printed.
int main(int argc, char* argv[]) {
  // A test that crashes must not leave its lab behind, holding the test's addresses. Only when the
  // test asks: a script that starts the lab from a subshell leaves it running on purpose.
  if (qEnvironmentVariableIsSet("ELVARO_LAB_EXIT_WITH_PARENT")) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("elvaro-lab-cloud"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Simulated Elvaro cloud service (lab)."));
  parser.addHelpOption();
  // For these options value() gives the default when one is absent and the last one when it is
  // repeated; values() gives them all in order, which the repeatable options use. Numbers stay
  // text until positiveNumber checks them.
  const QList<QCommandLineOption> options = {
      {"address", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1"},
      {"port", "HTTPS port; 0 picks a free one (default 0).", "port", "0"},
      {"host-name", "Host name in the server certificate (default cloud.elvaro.test).", "name",
       "cloud.elvaro.test"},
      {"state-dir", "Folder for the test CA and server certificate.", "dir",
       QDir::temp().filePath(QStringLiteral("elvaro-lab-cloud"))},
      {"seed", "Seed file (JSON) with users, clients and projects.", "file"},
      {"user", "Add a user EMAIL:PASSWORD (repeatable).", "email:password"},
      {"project", "Add a project ID:NAME (repeatable).", "id:name"},
      {"group", "Add a camera group PROJECT:ID:NAME (repeatable).", "project:id:name"},
      {"generate-groups", "Add N camera groups to a project: N[:PROJECT].", "n[:project]"},
      {"generate-cameras", "Add N cameras: N[:PROJECT[:GROUP]] (repeatable).",
       "n[:project[:group]]"},
      {"client-id", "OAuth client identifier of the app.", "id", "Qm7tRk2XpHd9HwNc4YfVa8JsE"},
      {"client-secret", "OAuth client secret of the app.", "secret", "Tz3KqW8mNc5RbXh2GvJ6pMo4F"},
      {"redirect-uri", "Registered redirect URI of the app (repeatable).", "uri"},
      {"token-lifetime", "Access token lifetime in seconds (default 3600).", "seconds", "3600"},
      {"code-lifetime", "Authorization code lifetime in seconds (default 60).", "seconds", "60"},
      {"auto-approve", "Approve every login at once as this user.", "email"},
      {"auto-deny", "Deny every login at once (error=access_denied)."},
      {"auto-register",
       "Registration requests complete by themselves as a camera with this "
       "serial number: SERIAL[:MODEL].",
       "serial[:model]"},
      {"auto-register-after", "...after this many reads of the camera list (default 0).", "n", "0"},
      {"fault",
       "Answer a path wrongly: PATH=MODE[,status=N][,delay=MS][,times=N][,method=M] "
       "(repeatable).",
       "rule"},
      {"invalid-page-404", "Answer pages past the end with 404 \"Invalid page.\"."},
      {"control-port",
       "Also serve the control interface (/lab/) over plain HTTP on this port "
       "(0 picks one).",
       "port"},
  };
  parser.addOptions(options);
  parser.process(app);

  CloudWorld world;
  world.clients.push_back({parser.value("client-id").toStdString(),
                           parser.value("client-secret").toStdString(),
                           {"http://localhost:3000/oauth/redirect/"}});
  // The given URIs replace the built-in one instead of joining it, hence the clear.
  if (parser.isSet("redirect-uri")) {
    world.clients.front().redirectUris.clear();
    for (const QString& uri : parser.values("redirect-uri")) {
      world.clients.front().redirectUris.push_back(uri.toStdString());
    }
  }

  // The order matters: seed, users and projects come before groups and cameras, because
  // projectOrFirst finds only projects that already exist. Exceptions thrown while the world is
  // filled become usage errors.
  try {
    if (parser.isSet("seed")) {
      QFile file(parser.value("seed"));
      if (!file.open(QIODevice::ReadOnly)) {
        usageError(QStringLiteral("cannot read the seed %1: %2")
                       .arg(parser.value("seed"), file.errorString()));
      }
      // With exceptions turned off, a syntax error comes back as a discarded value, which must be
      // checked before loadSeed gets it.
      const Json seed = Json::parse(file.readAll().toStdString(), nullptr, false);
      if (seed.is_discarded()) {
        usageError(QStringLiteral("the seed %1 is not JSON").arg(parser.value("seed")));
      }
      world.loadSeed(seed);
    }
    for (const QString& user : parser.values("user")) {
      const QStringList parts = fields(user, 2, 2, "EMAIL:PASSWORD");
      world.addUser(parts[0].toStdString(), parts[1].toStdString());
    }
    for (const QString& project : parser.values("project")) {
      const QStringList parts = fields(project, 2, 2, "ID:NAME");
      world.addProject(parts[0].toStdString(), parts[1].toStdString());
    }
    for (const QString& group : parser.values("group")) {
      const QStringList parts = fields(group, 3, 3, "PROJECT:ID:NAME");
      world.addCameraGroup(projectOrFirst(world, parts[0]), parts[1].toStdString(),
                           parts[2].toStdString());
    }
    for (const QString& value : parser.values("generate-groups")) {
      const QStringList parts = fields(value, 1, 2, "N[:PROJECT]");
      // value(1) gives an empty string when the part is missing, where parts[1] would be out of
      // range; projectOrFirst then takes the first project.
      world.generateCameraGroups(projectOrFirst(world, parts.value(1)),
                                 positiveNumber(parts[0], "generate-groups"));
    }
    for (const QString& value : parser.values("generate-cameras")) {
      const QStringList parts = fields(value, 1, 3, "N[:PROJECT[:GROUP]]");
      world.generateCameras(projectOrFirst(world, parts.value(1)), parts.value(2).toStdString(),
                            positiveNumber(parts[0], "generate-cameras"));
    }
  } catch (const std::exception& error) {
    usageError(QString::fromUtf8(error.what()));
  }
  if (parser.isSet("auto-register")) {
    const QStringList parts = fields(parser.value("auto-register"), 1, 2, "SERIAL[:MODEL]");
    world.autoRegistration = AutoRegistration{
        parts[0].toStdString(), parts.value(1).toStdString(),
        positiveNumber(parser.value("auto-register-after"), "auto-register-after")};
  }

  // Done after the seed is loaded, so that the secrets of any clients it brings are recorded too.
  for (const LabClient& client : world.clients) {
    recordIssuedSecret("client_secret", client.secret);
  }

  ServiceOptions serviceOptions;
  serviceOptions.tokenLifetimeSeconds =
      positiveNumber(parser.value("token-lifetime"), "token-lifetime", 1);
  serviceOptions.codeLifetimeSeconds =
      positiveNumber(parser.value("code-lifetime"), "code-lifetime", 1);
  serviceOptions.autoApprove = parser.value("auto-approve").toStdString();
  serviceOptions.autoDeny = parser.isSet("auto-deny");
  serviceOptions.invalidPageNotFound = parser.isSet("invalid-page-404");
  // Checked only now, as the user may come from the seed or from --user. An empty value counts as
  // not given.
  if (!serviceOptions.autoApprove.empty() && !world.findUser(serviceOptions.autoApprove)) {
    usageError(QStringLiteral("--auto-approve names no user"));
  }

  // QHostAddress parses numeric addresses and looks up no names, so "localhost" is null here and
  // refused.
  const QHostAddress address(parser.value("address"));
  if (address.isNull()) {
    usageError(QStringLiteral("--address needs an IP address"));
  }
  const int port = positiveNumber(parser.value("port"), "port");
  const QString hostName = parser.value("host-name");

  TestCaFiles ca;
  try {
    // The certificate names both the host name and the address, so a client can verify it
    // whichever of the two it connects by.
    ca = prepareTestCa(parser.value("state-dir"), {hostName}, {address.toString()});
  } catch (const std::exception& error) {
    usageError(QString::fromUtf8(error.what()));
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // The PEM holds the server certificate followed by the CA, the leaf-first order a TLS chain
  // needs. The key type must stay Ec as long as the test CA makes P-256 keys.
  tls.setLocalCertificateChain(QSslCertificate::fromData(ca.serverCertificatePem));
  tls.setPrivateKey(QSslKey(ca.serverKeyPem, QSsl::Ec));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.setProtocol(QSsl::TlsV1_2OrLater);

  // Declared before the servers, whose handlers hold it by reference: locals are destroyed in
  // reverse order, so it outlives both.
  CloudService service(world, serviceOptions);
  for (const QString& rule : parser.values("fault")) {
    std::string error;
    const std::optional<Fault> fault = Fault::fromRule(rule, &error);
    if (!fault) {
      usageError(QStringLiteral("--fault %1: %2").arg(rule, QString::fromStdString(error)));
    }
    service.addFault(*fault);
  }

  HttpServer server(tls, [&](const HttpRequest& request, HttpResponder responder) {
    service.handle(request, std::move(responder));
  });
  if (!server.listen(address, quint16(port))) {
    usageError(QStringLiteral("cannot listen on %1:%2: %3")
                   .arg(address.toString())
                   .arg(port)
                   .arg(server.errorString()));
  }
  // Stays null without --control-port, which the READY part tests below. With nullopt in place of
  // a TLS configuration it speaks plain HTTP, and it reaches the service through handleControl
  // instead of handle.
  std::unique_ptr<HttpServer> controlServer;
  if (parser.isSet("control-port")) {
    controlServer = std::make_unique<HttpServer>(
        std::nullopt, [&](const HttpRequest& request, HttpResponder responder) {
          service.handleControl(request, std::move(responder));
        });
    const int controlPort = positiveNumber(parser.value("control-port"), "control-port");
    if (!controlServer->listen(address, quint16(controlPort))) {
      usageError(QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(address.toString())
                     .arg(controlPort)
                     .arg(controlServer->errorString()));
    }
  }

  // Made before the sigaction calls below: onSignal writes to one end while the notifier watches
  // the other, so a signal wakes the event loop.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
    usageError(QStringLiteral("cannot set up signal handling"));
  }
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    // The byte has to be taken out, or the notifier would fire again for the same signal. quit()
    // makes exec() return, so main ends normally and its objects are destroyed.
    char byte;
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
    qCInfo(lc).noquote() << "stopping";
    app.quit();
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // An IPv6 address needs brackets in a URL to keep its colons apart from the port: ::1 with port
  // 8443 gives [::1]:8443. server.port() is asked, not the option, because --port 0 leaves the
  // choice to the system.
  const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  const QString hostPort = QStringLiteral("%1:%2").arg(hostName).arg(server.port());
  const QString addressPort = (ipv6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
                                  .arg(address.toString())
                                  .arg(server.port());
  service.setDefaultHost(hostPort.toStdString());
  Json ready = {{"address", address.toString().toStdString()},
                {"port", server.port()},
                {"host_name", hostName.toStdString()},
                {"ca_file", ca.caCertificatePath.toStdString()},
                {"url", ("https://" + hostPort).toStdString()},
                {"address_url", ("https://" + addressPort).toStdString()},
                {"control_url", ("https://" + addressPort + "/lab/").toStdString()}};
  // Without a control port the control URL points to /lab/ on the HTTPS server; a separate control
  // server replaces it with a plain HTTP address.
  if (controlServer) {
    ready["control_port"] = controlServer->port();
    ready["control_url"] =
        ((ipv6 ? QStringLiteral("http://[%1]:%2/lab/") : QStringLiteral("http://%1:%2/lab/"))
             .arg(address.toString())
             .arg(controlServer->port()))
            .toStdString();
  }
  // dump() without an indent keeps the JSON on one line, so a reader can take it whole. The flush
  // is needed because stdout into a pipe is buffered and exec() blocks. The servers listen by now,
  // so a client may connect as soon as it sees the line.
  std::printf("READY %s\n", ready.dump().c_str());
  std::fflush(stdout);
  qCInfo(lc).noquote() << "listening on" << addressPort << "as" << hostPort;

  const int result = app.exec();
  return result;
}
