// The rules the Local tab and the device information dialog draw, without a window or a peer:
// the agent's state after its answers, the operations offered, the list's order and the rule
// that drops late camera lists, the list's search and registration filter, and its CSV form.
#include <QTest>

#include "models/agent_state.h"
#include "models/batch_backup.h"
#include "models/csv.h"
#include "models/device_operations.h"
#include "models/local_device_filter.h"
#include "models/local_device_list.h"
#include "models/tesmo_api_caller.h"

using enum DeviceOperation;

namespace {

ServerInfo answer(qint64 clientStatus, qint64 apiVersion = 3, bool adminRightsHeld = false) {
  ServerInfo info;
  info.apiVersion = apiVersion;
  info.enabled = 120;
  info.clientStatus = clientStatus;
  info.adminRightsHeld = adminRightsHeld;
  return info;
}

QList<DeviceOperation> operations(const QList<OfferedOperation>& offered, bool enabledOnly) {
  QList<DeviceOperation> result;
  for (const OfferedOperation& item : offered) {
    if (!enabledOnly || item.enabled) {
      result.append(item.operation);
    }
  }
  return result;
}

}  // namespace

class TestDeviceRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each answer in turn; 0, 1 and 3 set both flags, every other code leaves them as they were.
  void clientStatusSetsTheFlags_data() {
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("0") << QList<int>{0} << false << false;
    QTest::newRow("1") << QList<int>{1} << true << false;
    QTest::newRow("3") << QList<int>{3} << true << true;
    QTest::newRow("2 at first") << QList<int>{2} << false << false;
    QTest::newRow("2 after 3") << QList<int>{3, 2} << true << true;
    QTest::newRow("7 after 1") << QList<int>{1, 7} << true << false;
    QTest::newRow("-1 after 3") << QList<int>{3, -1} << true << true;
    QTest::newRow("0 after 3") << QList<int>{3, 0} << false << false;
    QTest::newRow("1 after 3") << QList<int>{3, 1} << true << false;
  }

  void clientStatusSetsTheFlags() {
    QFETCH(QList<int>, statuses);
    QFETCH(bool, registered);
    QFETCH(bool, enabled);
    AgentState state;
    for (int status : statuses) {
      state.take(answer(status));
    }
    QCOMPARE(state.registered, registered);
    QCOMPARE(state.enabled, enabled);
    QCOMPARE(state.listeningSeconds, std::optional<qint64>(120));
  }

  void answerReplacesTheOtherValues() {
    AgentState state;
    state.streamIntegration = true;
    state.take(answer(3, 2, true));
    QCOMPARE(state.apiVersion, 2);
    QVERIFY(state.adminRightsHeld);
    QVERIFY(state.streamIntegration);  // not part of the answer: asked for separately
    state.take(answer(3, 1, false));
    QCOMPARE(state.apiVersion, 1);
    QVERIFY(!state.adminRightsHeld);
  }

  void adminPasswordNeeded_data() {
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<bool>("adminRightsHeld");
    QTest::addColumn<bool>("needed");
    QTest::newRow("version 0") << 0 << false << false;
    QTest::newRow("version 1") << 1 << false << true;
    QTest::newRow("version 3") << 3 << false << true;
    QTest::newRow("version 3, rights held") << 3 << true << false;
  }

  void adminPasswordNeeded() {
    QFETCH(int, apiVersion);
    QFETCH(bool, adminRightsHeld);
    QFETCH(bool, needed);
    AgentState state;
    state.take(answer(0, apiVersion, adminRightsHeld));
    QCOMPARE(state.adminPasswordNeeded(), needed);
  }

  // What is listed, in order, by API version, vendor and pro mode.
  void operationsOffered_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<bool>("proMode");
    QTest::addColumn<QList<DeviceOperation>>("elvaro");
    QTest::addColumn<QList<DeviceOperation>>("other");
    const QList<DeviceOperation> base{registration, registrationReplacing, restoration,
                                      clientSwitch, backup};
    const QList<DeviceOperation> version2{streamIntegrationSwitch, adminLogIn, recommendedSettings};
    const QList<DeviceOperation> pro{agentLogs, customConfigSend, customConfigReceive};
    const QList<DeviceOperation> other{sdCardFormatting, networkSetting};
    const QList<DeviceOperation> otherPro = other + QList<DeviceOperation>{cameraLogs};
    QTest::newRow("v0") << "Uniview" << 0 << false << base << other;
    QTest::newRow("v0 pro") << "Uniview" << 0 << true << base << otherPro;
    QTest::newRow("v1") << "Uniview" << 1 << false << base << other;
    QTest::newRow("v2") << "Uniview" << 2 << false << base + version2 << other;
    QTest::newRow("v2 pro") << "Uniview" << 2 << true << base + version2 << otherPro;
    QTest::newRow("v3") << "Uniview" << 3 << false << base + version2 << other;
    QTest::newRow("v3 pro") << "Uniview" << 3 << true << base + version2 + pro << otherPro;
    QList<DeviceOperation> vivotek = base;
    vivotek.removeOne(restoration);
    QTest::newRow("Vivotek v3 pro")
        << "Vivotek" << 3 << true << vivotek + version2 + pro << QList<DeviceOperation>{};
    QTest::newRow("unknown vendor v1") << "" << 1 << true << vivotek << QList<DeviceOperation>{};
  }

  void operationsOffered() {
    QFETCH(QString, vendor);
    QFETCH(int, apiVersion);
    QFETCH(bool, proMode);
    QFETCH(QList<DeviceOperation>, elvaro);
    QFETCH(QList<DeviceOperation>, other);
    AgentState agent;
    agent.apiVersion = apiVersion;
    const OfferedOperations offered =
        offeredOperations(agent, DeviceSpecification::fromVendor(vendor), true, proMode);
    QCOMPARE(operations(offered.elvaro, false), elvaro);
    QCOMPARE(operations(offered.other, false), other);
    QCOMPARE(operations(offered.other, true), other);
  }

  // Which of the listed operations can be used, by login and the agent's state.
  void operationsEnabled_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("clientStatus");
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<QList<DeviceOperation>>("enabled");
    QTest::newRow("logged out, unregistered")
        << false << 0 << 3
        << QList<DeviceOperation>{restoration, streamIntegrationSwitch, adminLogIn,
                                  recommendedSettings};
    QTest::newRow("logged in, unregistered")
        << true << 0 << 1
        << QList<DeviceOperation>{registration, registrationReplacing, restoration};
    QTest::newRow("registered, disabled")
        << true << 1 << 1 << QList<DeviceOperation>{clientSwitch, backup};
    QTest::newRow("enabled, logged out")
        << false << 3 << 1 << QList<DeviceOperation>{clientSwitch, backup};
    QTest::newRow("registered, version 0") << true << 3 << 0 << QList<DeviceOperation>{};
  }

  void operationsEnabled() {
    QFETCH(bool, loggedIn);
    QFETCH(int, clientStatus);
    QFETCH(int, apiVersion);
    QFETCH(QList<DeviceOperation>, enabled);
    AgentState agent;
    agent.take(answer(clientStatus, apiVersion));
    const OfferedOperations offered = offeredOperations(
        agent, DeviceSpecification::fromVendor(QStringLiteral("Uniview")), loggedIn, false);
    QCOMPARE(operations(offered.elvaro, true), enabled);
  }

  // Until the agent's first reading has ended, registering (whose admin password depends on the
  // answer) waits; a reading that failed lets it go on as before.
  void registeringWaitsForTheAgentsAnswer() {
    const auto registering = [](const AgentState& agent) {
      return operations(
          offeredOperations(agent, DeviceSpecification::fromVendor(QStringLiteral("Uniview")), true,
                            false)
              .elvaro,
          true);
    };
    AgentState agent;
    QCOMPARE(registering(agent), QList<DeviceOperation>{restoration});
    agent.asked = true;
    QCOMPARE(registering(agent),
             (QList<DeviceOperation>{registration, registrationReplacing, restoration}));
  }

  void addressOrder_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("numeric, not textual") << "192.168.0.9"
                                          << "192.168.0.10" << -1;
    QTest::newRow("first part decides") << "10.0.0.1"
                                        << "9.255.255.255" << 1;
    QTest::newRow("equal numbers") << "10.0.0.1"
                                   << "10.0.0.01" << 0;
    QTest::newRow("three parts: as text") << "192.168.0"
                                          << "192.168.0.10" << -1;
    QTest::newRow("three parts against a smaller address: still text") << "2.0.0"
                                                                       << "10.0.0.1" << 1;
    QTest::newRow("non-numeric part: as text") << "10.0.0.x"
                                               << "10.0.0.10" << 1;
    QTest::newRow("ten digits: as text") << "1.0.0.1000000000"
                                         << "1.0.0.2" << -1;
    QTest::newRow("empty before anything") << ""
                                           << "0.0.0.0" << -1;
    QTest::newRow("equal texts") << "cam"
                                 << "cam" << 0;
    QTest::newRow("by character code, capitals first") << "Z"
                                                       << "a" << -1;
  }

  void addressOrder() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto device = [](const QString& address) {
      return Device(address, QString(), QString(), QString());
    };
    const int forward = compareDeviceAddresses(device(a), device(b));
    const int backward = compareDeviceAddresses(device(b), device(a));
    QCOMPARE((forward > 0) - (forward < 0), order);
    QCOMPARE((backward > 0) - (backward < 0), -order);
  }

  // Sorting keeps equal addresses in the order found and puts every device in once.
  void sortIsStable() {
    const QStringList addresses{"10.0.0.10", "cam", "10.0.0.9", "10.0.0.010", "", "10.0.0.9"};
    QList<Device> devices;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
      devices.append(Device(addresses[i], QString::number(i), QString(), QString()));
    }
    QStringList order;
    for (const Device& device : sortedByAddress(devices)) {
      order.append(device.ipAddress + QLatin1Char('#') + device.name);
    }
    QCOMPARE(order, (QStringList{"#4", "10.0.0.9#2", "10.0.0.9#5", "10.0.0.10#0", "10.0.0.010#3",
                                 "cam#1"}));
  }

  void lateAnswersAreDropped() {
    LatestAnswers reads;
    const quint64 first = reads.start();
    const quint64 second = reads.start();
    QVERIFY(reads.take(second));
    QVERIFY(!reads.take(first));  // came after a newer one
    const quint64 third = reads.start();
    reads.dismissAll();  // logged out while the read ran
    QVERIFY(!reads.take(third));
    const quint64 fourth = reads.start();
    QVERIFY(reads.take(fourth));
    QVERIFY(reads.take(fourth));  // the same read again is not older
  }

  // The search looks at every text of the row in any case; the registration choice only where
  // the registration is known.
  void filterMatches_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("registration");
    QTest::addColumn<int>("registered");  // -1: not known (logged out)
    QTest::addColumn<bool>("shown");
    const int all = int(LocalDeviceFilter::Registration::all);
    const int yes = int(LocalDeviceFilter::Registration::registered);
    const int no = int(LocalDeviceFilter::Registration::notRegistered);
    QTest::newRow("empty search") << "" << all << 0 << true;
    QTest::newRow("blank search") << "  " << all << 0 << true;
    QTest::newRow("address part") << "0.0.1" << all << 0 << true;
    QTest::newRow("name, other case") << "ENTRANCE" << all << 0 << true;
    QTest::newRow("name, Japanese") << QString::fromUtf8("玄関") << all << 0 << true;
    QTest::newRow("model") << "ipc3" << all << 0 << true;
    QTest::newRow("serial") << "unv0009" << all << 0 << true;
    QTest::newRow("vendor") << "uniview" << all << 0 << true;
    QTest::newRow("search trimmed") << " lobby " << all << 0 << true;
    QTest::newRow("no field holds it") << "vivotek" << all << 0 << false;
    QTest::newRow("registered wanted, is") << "" << yes << 1 << true;
    QTest::newRow("registered wanted, is not") << "" << yes << 0 << false;
    QTest::newRow("not registered wanted, is not") << "" << no << 0 << true;
    QTest::newRow("not registered wanted, is") << "" << no << 1 << false;
    QTest::newRow("registration unknown lets through") << "" << yes << -1 << true;
    QTest::newRow("both must hold") << "lobby" << no << 1 << false;
  }

  void filterMatches() {
    QFETCH(QString, search);
    QFETCH(int, registration);
    QFETCH(int, registered);
    QFETCH(bool, shown);
    const Device device(QStringLiteral("10.0.0.1"), QString::fromUtf8("Lobby Entrance 玄関"),
                        QStringLiteral("IPC322"), QStringLiteral("UNV0009"),
                        QStringLiteral("Uniview"));
    const LocalDeviceFilter filter{search, LocalDeviceFilter::Registration(registration)};
    const std::optional<bool> known =
        registered < 0 ? std::nullopt : std::optional<bool>(registered == 1);
    QCOMPARE(filter.matches(device, known), shown);
  }

  // Fields as spreadsheet programs and CSV readers take them (the whole file is read back by
  // Python's csv module in the Local tab's test).
  void csvFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Lobby"
                           << "Lobby";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "Gate, north"
                           << "\"Gate, north\"";
    QTest::newRow("quote") << "Cam \"A\""
                           << "\"Cam \"\"A\"\"\"";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("space at an end") << " x"
                                     << "\" x\"";
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << "+81"
                          << "'+81";
    QTest::newRow("minus") << "-1"
                           << "'-1";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("Japanese") << QString::fromUtf8("玄関") << QString::fromUtf8("玄関");
    // Spreadsheets skip white space, quotes and a byte order mark before they look for a formula,
    // and take the full-width signs for the ASCII ones.
    QTest::newRow("blank before =") << " =1+1"
                                    << "' =1+1";
    QTest::newRow("tab before +") << "\t+1"
                                  << "'\t+1";
    QTest::newRow("quote before =") << "\"=1+1"
                                    << "\"'\"\"=1+1\"";
    QTest::newRow("line break before @") << "\n@SUM(A1)"
                                         << "\"'\n@SUM(A1)\"";
    QTest::newRow("no-break space before -")
        << QString::fromUtf8("\u00a0-1") << QString::fromUtf8("'\u00a0-1");
    // (Built from the character: reading UTF-8 drops a leading byte order mark.)
    QTest::newRow("byte order mark before =")
        << QChar(0xfeff) + QStringLiteral("=1") << QStringLiteral("'") + QChar(0xfeff) + "=1";
    for (const char* fullWidth : {"\uff1d1+1", "\uff0b81", "\uff0d1", "\uff20SUM(A1)"}) {
      QTest::newRow(fullWidth) << QString::fromUtf8(fullWidth)
                               << QStringLiteral("'") + QString::fromUtf8(fullWidth);
    }
    QTest::newRow("a sign later in the text") << "Cam =1"
                                              << "Cam =1";
    QTest::newRow("full-width sign later")
        << QString::fromUtf8("玄関\uff1d1") << QString::fromUtf8("玄関\uff1d1");
  }

  void csvFields() {
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(csvField(value), field);
  }

  // A batch backup's files are named by serial number, which comes from the camera: it can name
  // no other folder, and two cameras never share a file (whatever the case of the letters).
  void backupFileNames() {
    const auto device = [](const char* serialNumber) {
      return Device(QStringLiteral("10.0.0.1"), {}, {}, QString::fromUtf8(serialNumber));
    };
    QCOMPARE(BatchBackup::fileNames({device("UNV0009"), device("../../etc/passwd"), device(".."),
                                     device(""), device("ab"), device("AB"), device("ab"),
                                     device("シリアル 1"), device("C:\\x")}),
             QStringList({"UNV0009.ini", ".._.._etc_passwd.ini", "_...ini", "_.ini", "ab.ini",
                          "AB_2.ini", "ab_3.ini", "_____1.ini", "C__x.ini"}));
  }

  void csvDocumentHasBomAndCrlf() {
    QCOMPARE(csvDocument({{QStringLiteral("a"), QStringLiteral("b,c")}, {QString::fromUtf8("玄")}}),
             QByteArray("\xEF\xBB\xBF"
                        "a,\"b,c\"\r\n") +
                 QString::fromUtf8("玄").toUtf8() + QByteArray("\r\n"));
  }
};

QTEST_GUILESS_MAIN(TestDeviceRules)
#include "test_device_rules.moc"
