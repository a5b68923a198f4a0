// The rules of the two camera wizards, without a window or a camera: how the network setting
// wizard reads the camera's LAPI answers and writes its changes back into them, and how the SD
// card formatter divides a card and in what order it writes the quotas.
#include <QTest>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/lapi_json.h"
#include "models/lapi_network.h"
#include "models/sd_card_quotas.h"

using Json = nlohmann::json;

namespace {

// Takes a single value as well as an object, so a row can carry `2`, `"2"` in quotes or `null` as
// text and choose the JSON type with it. Malformed text throws the library's own parse error,
// which is not a FormatException.
Json parsed(const QString& text) {
  return Json::parse(text.toStdString());
}

// An answer that passes the code test, with `data` as its "Response" → "Data".
Json answer(const Json& data) {
  // nlohmann reads a braced list of pairs that start with a text as an object, so these nested
  // braces become objects, not arrays. The three codes must stay the number 0, as codeTest shows
  // that any other value is refused.
  return {{"Response",
           {{"ResponseCode", 0}, {"SubResponseCode", 0}, {"StatusCode", 0}, {"Data", data}}}};
}

// The wired interface as a camera sends it: members the wizard never touches around the ones it
// reads, and a second address that must come back unchanged.
const Json wiredInterface = {{"MTU", 1500},
                             {"IPv4",
                              {{"IPGetType", 0},
                               {"AddressList", Json::array({{{"Address", "192.0.2.10"},
                                                             {"Netmask", "255.255.255.0"},
                                                             {"Gateway", "192.0.2.1"},
                                                             {"Label", "primary"}},
                                                            {{"Address", "198.51.100.4"},
                                                             {"Netmask", "255.255.0.0"},
                                                             {"Gateway", "198.51.100.1"}}})}}}};

// Gives the message of the FormatException that `read` throws, or an empty text when it throws
// none, so a reading that wrongly succeeds cannot match a row's expected message. Other exception
// types are not caught here and so never count as a format error.
QString formatFailure(const std::function<void()>& read) {
  try {
    read();
  } catch (const FormatException& failure) {
    return failure.message();
  }
  return {};
}

}  // namespace

// Qt Test runs each slot ending in `_data` before the slot it is named after, then runs that slot
// once per row. The slots share only the constant wired interface and the helpers above, so their
// order does not matter.
class TestCameraRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // --- The LAPI answers --------------------------------------------------------------------

  void codeTest_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("passes");
    // Each `arg` fills the lowest marker left, so the calls set ResponseCode, SubResponseCode and
    // StatusCode in that order.
    const QString codes =
        QStringLiteral(R"({"Response":{"ResponseCode":%1,"SubResponseCode":%2,"StatusCode":%3}})");
    QTest::newRow("all three 0") << codes.arg(0).arg(0).arg(0) << true;
    QTest::newRow("ResponseCode 1") << codes.arg(1).arg(0).arg(0) << false;
    QTest::newRow("SubResponseCode 4") << codes.arg(0).arg(4).arg(0) << false;
    QTest::newRow("StatusCode -1") << codes.arg(0).arg(0).arg(-1) << false;
    // The inner quotes become part of the JSON, so the code arrives as the text "0" and is refused
    // although it looks like a zero.
    QTest::newRow("a code as text") << codes.arg(QStringLiteral("\"0\"")).arg(0).arg(0) << false;
    QTest::newRow("a code of null") << codes.arg(QStringLiteral("null")).arg(0).arg(0) << false;
    // Read as a 32-bit number, 2^32 passed for 0.
    QTest::newRow("a code of 2^32") << codes.arg(0).arg(4294967296LL).arg(0) << false;
    QTest::newRow("a code missing")
        << QStringLiteral(R"({"Response":{"ResponseCode":0,"SubResponseCode":0}})") << false;
    QTest::newRow("Response not an object") << QStringLiteral(R"({"Response":[0,0,0]})") << false;
    QTest::newRow("no Response") << QStringLiteral(R"({"ResponseCode":0})") << false;
    QTest::newRow("not an object") << QStringLiteral("[]") << false;
  }

  void codeTest() {
    // QFETCH declares a local named `answer` that hides the helper function of the same name. The
    // row therefore holds the whole answer, with its own codes, and is parsed without being
    // wrapped again.
    QFETCH(QString, answer);
    QFETCH(bool, passes);
    QCOMPARE(lapi::passesCodeTest(parsed(answer)), passes);
  }

  // --- Network settings -----------------------------------------------------------------------

  void wiredSettingsAreRead_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("dhcp");
    // The type is kept as JSON text because one column has to supply a number, a text and a null.
    QTest::newRow("2 is DHCP") << "2" << true;
    QTest::newRow("0 is a fixed address") << "0" << false;
    QTest::newRow("any other number is not DHCP") << "1" << false;
    QTest::newRow("2 as text is not DHCP") << "\"2\"" << false;
    QTest::newRow("no type is not DHCP") << "null" << false;
  }

  void wiredSettingsAreRead() {
    QFETCH(QString, type);
    QFETCH(bool, dhcp);
    // A copy, so the constant keeps its type 0 for the other rows and tests.
    Json data = wiredInterface;
    data["IPv4"]["IPGetType"] = parsed(type);
    // The addresses expected are the same for DHCP and for a fixed address: they are read from the
    // first AddressList entry in both cases, and the second entry plays no part.
    const Ipv4Settings expected{dhcp, QStringLiteral("192.0.2.10"), QStringLiteral("255.255.255.0"),
                                QStringLiteral("192.0.2.1")};
    QCOMPARE(lapi_network::wiredSettings(answer(data)), expected);
  }

  // Each answer that lacks what the wizard reads is a format error, never the JSON library's.
  void unreadableAnswersAreFormatErrors_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("failure");
    // Keeps the rows short. The names, JSON and messages are plain ASCII, so fromLatin1 gives them
    // unchanged.
    const auto row = [](const char* name, const char* reading, const char* data,
                        const char* failure) {
      QTest::newRow(name) << QString::fromLatin1(reading) << QString::fromLatin1(data)
                          << QString::fromLatin1(failure);
    };
    row("wired: Data null", "wired", "null", "type 'null' is not a subtype of type 'Map' ('Data')");
    // A missing member is reported the same way as one that holds null, so the message says 'null'
    // here although IPv4 is not in the answer at all.
    row("wired: no IPv4", "wired", "{}", "type 'null' is not a subtype of type 'Map' ('IPv4')");
    row("wired: empty AddressList", "wired", R"({"IPv4":{"AddressList":[]}})",
        "The camera's answer has no AddressList.");
    row("wired: AddressList of texts", "wired", R"({"IPv4":{"AddressList":["192.0.2.10"]}})",
        "The camera's answer has no AddressList.");
    // Netmask and Gateway are empty texts, which are still texts, so Address is the one member
    // that can cause the failure.
    row("wired: Address a number", "wired",
        R"({"IPv4":{"AddressList":[{"Address":1,"Netmask":"","Gateway":""}]}})",
        "type 'number' is not a subtype of type 'String' ('Address')");
    row("Wi-Fi IPv4: no Gateway", "wifiIpv4", R"({"Address":"","Netmask":""})",
        "type 'null' is not a subtype of type 'String' ('Gateway')");
    row("configuration: no NormalCfg", "configuration", R"({"Enabled":1})",
        "type 'null' is not a subtype of type 'Map' ('NormalCfg')");
    // SSID and EncryptType are valid here, which leaves the AuthMode sent as text to be named in
    // the message.
    row("configuration: AuthMode as text", "configuration",
        R"({"NormalCfg":{"SSID":"Lobby","EncryptType":2,"AuthMode":"2"}})",
        "type 'string' is not a subtype of type 'int' ('AuthMode')");
    row("link: no SignalOnPCT", "link", R"({"SSID":"","Address":"","Netmask":"","Gateway":""})",
        "type 'null' is not a subtype of type 'int' ('SignalOnPCT')");
    row("scan: ScanInfos an object", "scan", R"({"ScanInfos":{}})",
        "type 'object' is not a subtype of type 'List<dynamic>' ('ScanInfos')");
  }

  void unreadableAnswersAreFormatErrors() {
    QFETCH(QString, reading);
    QFETCH(QString, data);
    QFETCH(QString, failure);
    // Parsed before formatFailure is entered, so a mistake in a row's JSON is not taken for a
    // failure of the reading under test.
    const Json read = answer(parsed(data));
    // Nothing is read while the map is built: the lambdas only refer to `read`, and the one named
    // by the row runs inside formatFailure.
    const std::map<QString, std::function<void()>> readings = {
        {QStringLiteral("wired"),
         [&] {
           lapi_network::wiredSettings(read);
         }},
        {QStringLiteral("wifiIpv4"),
         [&] {
           lapi_network::wifiIpv4Settings(read);
         }},
        {QStringLiteral("configuration"),
         [&] {
           lapi_network::wifiConnection(read);
         }},
        {QStringLiteral("link"),
         [&] {
           // wifiLink takes the Data object itself, unlike the readings above it, which take the
           // whole answer. Hence the dataOf step.
           lapi_network::wifiLink(lapi::dataOf(read));
         }},
        {QStringLiteral("scan"),
         [&] {
           lapi_network::scanList(lapi_network::scanInfosOf(read));
         }},
    };
    // `at` throws for a name that is not in the map, so a misspelt reading in a row cannot pass
    // unnoticed.
    QCOMPARE(formatFailure(readings.at(reading)), failure);
  }

  // The change goes into the first address only, with the type by DHCP; every other member goes
  // back as it came. The address texts are written also while DHCP is on.
  void wiredChangeKeepsTheRest_data() {
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<int>("type");
    QTest::newRow("DHCP on") << true << 2;
    QTest::newRow("DHCP off") << false << 0;
  }

  void wiredChangeKeepsTheRest() {
    QFETCH(bool, dhcp);
    QFETCH(int, type);
    const Ipv4Settings settings{dhcp, QStringLiteral("192.0.2.77"), QStringLiteral("255.255.0.0"),
                                QStringLiteral("192.0.2.254")};
    // The expected answer starts as a full copy, so the MTU, the label and the second address are
    // compared too.
    Json expected = wiredInterface;
    expected["IPv4"]["IPGetType"] = type;
    // It has to be a reference: with a plain Json the three texts below would go into a copy and
    // `expected` would keep the old address.
    Json& first = expected["IPv4"]["AddressList"][0];
    first["Address"] = "192.0.2.77";
    first["Netmask"] = "255.255.0.0";
    first["Gateway"] = "192.0.2.254";
    // Comparing the dumps is stricter than comparing the values, since nlohmann treats 0 and 0.0
    // as equal but writes them differently. The order of members does not matter, as the library
    // sorts the keys.
    QCOMPARE(lapi_network::wiredChange(answer(wiredInterface), settings).dump(), expected.dump());
  }

  void wifiIpv4IsReadAndChanged() {
    // For Wi-Fi the address members lie directly in Data, with no AddressList around them. DNS is
    // there to show that a member outside the settings survives the change.
    const Json data = {{"IPGetType", 2},
                       {"Address", "10.0.0.5"},
                       {"Netmask", "255.0.0.0"},
                       {"Gateway", "10.0.0.1"},
                       {"DNS", "10.0.0.2"}};
    const Ipv4Settings read = lapi_network::wifiIpv4Settings(answer(data));
    // The parentheses around the braced value are needed: without them the macro would split it at
    // its commas.
    QCOMPARE(read, (Ipv4Settings{true, QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0"),
                                 QStringLiteral("10.0.0.1")}));
    // Starting from what was read leaves the netmask and gateway as they were, so just the type
    // and the address differ in the expected answer.
    Ipv4Settings fixed = read;
    fixed.dhcp = false;
    fixed.address = QStringLiteral("10.0.0.9");
    Json expected = data;
    expected["IPGetType"] = 0;
    expected["Address"] = "10.0.0.9";
    QCOMPARE(lapi_network::wifiIpv4Change(answer(data), fixed).dump(), expected.dump());
  }

  void wifiConfigurationIsReadAndSwitchedOn() {
    const Json data = {
        {"Enabled", 0},
        {"Mode", 1},
        {"NormalCfg", {{"SSID", "Lobby"}, {"EncryptType", 3}, {"AuthMode", 1}, {"Key", ""}}},
        {"APCfg", {{"SSID", "IPC-AP"}}}};
    // EncryptType 3 and AuthMode 1 differ, so swapping the two would show. The SSID comes from
    // NormalCfg, not from the "IPC-AP" in APCfg.
    QCOMPARE(lapi_network::wifiConnection(answer(data)),
             (WifiConnection{QStringLiteral("Lobby"), 3, 1}));
    // A camera scans only as a client with its Wi-Fi on: the rest of its configuration stays.
    Json on = data;
    // Enabled goes from 0 to 1 and Mode from 1 to 0. Both start at the opposite value, so leaving
    // either one out would fail the comparison.
    on["Enabled"] = 1;
    on["Mode"] = 0;
    QCOMPARE(lapi_network::scanningOn(answer(data)).dump(), on.dump());
  }

  void linkIsRead_data() {
    QTest::addColumn<QString>("connected");
    QTest::addColumn<bool>("linked");
    // Only a numeric zero means disconnected, whether written 0 or 0.0. A null or the text "0"
    // counts as connected.
    QTest::newRow("0: disconnected") << "0" << false;
    QTest::newRow("0.0: disconnected") << "0.0" << false;
    QTest::newRow("1: connected") << "1" << true;
    QTest::newRow("absent: connected") << "null" << true;
    QTest::newRow("0 as text: connected") << "\"0\"" << true;
  }

  void linkIsRead() {
    QFETCH(QString, connected);
    QFETCH(bool, linked);
    const Json data = {{"Connected", parsed(connected)}, {"SSID", "Office-5F"},
                       {"Address", "192.168.10.23"},     {"Netmask", "255.255.255.0"},
                       {"Gateway", "192.168.10.1"},      {"SignalOnPCT", 64}};
    const WifiLink expected{linked,
                            QStringLiteral("Office-5F"),
                            QStringLiteral("192.168.10.23"),
                            QStringLiteral("255.255.255.0"),
                            QStringLiteral("192.168.10.1"),
                            64};
    QCOMPARE(lapi_network::wifiLink(data), expected);
  }

  // Each entry keeps its place in the list, whatever it holds: the drop-down identifies it so.
  void scanListIsRead() {
    // An answer without ScanInfos gives a null, and scanList turns that into no list at all. The
    // last check in this test keeps this apart from an empty array, which gives a list with no
    // entries.
    QVERIFY(lapi_network::scanInfosOf(answer(Json::object())).is_null());
    QVERIFY(!lapi_network::scanList(Json()));
    const Json infos = parsed(QStringLiteral(
        R"([{"SSID":"Office-5F","EncryptType":2,"AuthMode":2,"SignalOnPCT":82},
            {"EncryptType":"4","AuthMode":null},
            "not an object",
            {"SSID":7,"AuthMode":1}])"));
    // An object whose SSID is missing or not a text gets an empty name, while an entry that is not
    // an object has no name at all. Numbers sent as text or null are left unset: "4" does not
    // become 4.
    const QList<ScanEntry> expected = {
        {QStringLiteral("Office-5F"), 2, 2},
        {QString(), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {QString(), std::nullopt, 1},
    };
    QCOMPARE(lapi_network::scanInfosOf(answer({{"ScanInfos", infos}})).dump(), infos.dump());
    QCOMPARE(lapi_network::scanList(infos), std::optional(expected));
    QCOMPARE(lapi_network::scanList(Json::array()), std::optional(QList<ScanEntry>()));
  }

  // --- SD card quotas ---------------------------------------------------------------------------

  void proposal_data() {
    QTest::addColumn<qint64>("megabytes");
    QTest::addColumn<QList<qint64>>("quotas");  // total, Elvaro, video, snapshot, smart snapshot
    // Elvaro gets half of the whole gigabytes, 15 of 30. Each snapshot area gets a quarter of the
    // rest, rounded down, 15 / 4 = 3, and the video takes what remains, 15 - 3 - 3 = 9.
    QTest::newRow("30 GB") << qint64(30 * 1024) << QList<qint64>{30, 15, 9, 3, 3};
    // 31 / 2 gives 15, so the odd gigabyte goes to the rest: 16 splits evenly into 8, 4 and 4.
    QTest::newRow("31 GB: Elvaro rounds down")
        << qint64(31 * 1024) << QList<qint64>{31, 15, 8, 4, 4};
    QTest::newRow("part of a GB is dropped")
        << qint64(8 * 1024 + 1023) << QList<qint64>{8, 4, 2, 1, 1};
    // 3 / 4 rounds down to 0, so both snapshot areas get nothing and the video takes all 3. The
    // proposal allows this, while a typed quota that leaves 3 is refused below.
    QTest::newRow("5 GB: a rest of 3 is still proposed")
        << qint64(5 * 1024) << QList<qint64>{5, 2, 3, 0, 0};
    QTest::newRow("under 1 GB") << qint64(1023) << QList<qint64>{0, 0, 0, 0, 0};
  }

  void proposal() {
    QFETCH(qint64, megabytes);
    QFETCH(QList<qint64>, quotas);
    const SDCardQuotaPlan plan = SDCardQuotaPlan::proposed(megabytes);
    QCOMPARE(
        (QList<qint64>{plan.total, plan.elvaro, plan.video, plan.snapshot, plan.smartSnapshot}),
        quotas);
  }

  // The texts typed in turn into the Elvaro field of a 30 GB card.
  void elvaroQuotaIsTaken_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<qint64>>("quotas");  // Elvaro, video, snapshot, smart snapshot
    QTest::newRow("10") << QStringList{"10"} << true << QList<qint64>{10, 10, 5, 5};
    QTest::newRow("1: the least") << QStringList{"1"} << true << QList<qint64>{1, 15, 7, 7};
    // The smallest rest that is accepted: 4 / 4 gives each snapshot area 1 GB and leaves 2 for the
    // video.
    QTest::newRow("26: a rest of 4") << QStringList{"26"} << true << QList<qint64>{26, 2, 1, 1};
    // A refused number is still stored as Elvaro's quota, but the other three shares drop to 0
    // instead of keeping their earlier values.
    QTest::newRow("27: a rest of 3") << QStringList{"27"} << false << QList<qint64>{27, 0, 0, 0};
    QTest::newRow("30: the whole card") << QStringList{"30"} << false << QList<qint64>{30, 0, 0, 0};
    QTest::newRow("31: more than the card")
        << QStringList{"31"} << false << QList<qint64>{31, 0, 0, 0};
    QTest::newRow("0") << QStringList{"0"} << false << QList<qint64>{0, 0, 0, 0};
    QTest::newRow("-5") << QStringList{"-5"} << false << QList<qint64>{-5, 0, 0, 0};
    // The 12 is taken first and the empty text then refused. Elvaro's quota stays 12 because there
    // is no number to replace it, and the other shares are cleared.
    QTest::newRow("empty: the last number stays")
        << QStringList{"12", ""} << false << QList<qint64>{12, 0, 0, 0};
    QTest::newRow("beyond 64 bits: the last number stays")
        << QStringList{"12", "99999999999999999999"} << false << QList<qint64>{12, 0, 0, 0};
    // 8 leaves 22: 22 / 4 gives 5 for each snapshot area and 12 for the video. The shares are
    // worked out anew, so the earlier bad text leaves no trace.
    QTest::newRow("valid again after a bad text")
        << QStringList{"abc", "8"} << true << QList<qint64>{8, 12, 5, 5};
  }

  void elvaroQuotaIsTaken() {
    QFETCH(QStringList, typed);
    QFETCH(bool, valid);
    QFETCH(QList<qint64>, quotas);
    // One plan takes all the texts, so each starts from what the one before it left. It begins
    // with the proposed 15, which no row expects to find at the end.
    SDCardQuotaPlan plan = SDCardQuotaPlan::proposed(30 * 1024);
    bool taken = false;
    for (const QString& text : typed) {
      // Only the answer to the last text is kept, which is how a row can begin with a bad text and
      // still expect true.
      taken = plan.takeElvaroQuota(text);
    }
    QCOMPARE(taken, valid);
    QCOMPARE(plan.total, 30);
    QCOMPARE((QList<qint64>{plan.elvaro, plan.video, plan.snapshot, plan.smartSnapshot}), quotas);
  }

  // First the AI picture area holds Elvaro's quota with the smart snapshots; the second write
  // gives it its own share, which leaves Elvaro's quota to no area.
  void writesComeInOrder() {
    SDCardQuotaPlan plan = SDCardQuotaPlan::proposed(30 * 1024);
    QVERIFY(plan.takeElvaroQuota(QStringLiteral("10")));
    const std::array<QuotaWrite, 2> writes = plan.writes();
    // The plan counts in gigabytes and the writes in megabytes, hence the factor 1024. The last
    // number is Elvaro's 10 plus 5 for the smart snapshots, so the areas add up to the whole card:
    // 10 + 5 + 15 = 30.
    QCOMPARE(writes[0], (QuotaWrite{30 * 1024, 10 * 1024, 5 * 1024, 15 * 1024}));
    // Only the last number changes, from 15 to 5 GB. The areas now add up to 20 of the 30 GB, and
    // the 10 left over are Elvaro's quota.
    QCOMPARE(writes[1], (QuotaWrite{30 * 1024, 10 * 1024, 5 * 1024, 5 * 1024}));
  }
};

// Runs with a QCoreApplication, so the tests need no display, but nothing that creates a widget
// can be added here.
QTEST_GUILESS_MAIN(TestCameraRules)
#include "test_camera_rules.moc"
