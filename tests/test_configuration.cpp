#include <QFile>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "models/configuration.h"
#include "support/test_support.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray readFixture(const QString& name) {
  QFile file(QFINDTESTDATA(name));
  if (!file.open(QIODevice::ReadOnly)) {
    qFatal("cannot read the fixture %s", qPrintable(name));
  }
  return file.readAll();
}

QByteArray registrationJson() {
  return readFixture(u"data/registration.json"_s);
}

// JSON written with ' for " to keep the texts readable.
QByteArray json(const char* text) {
  return QByteArray(text).replace('\'', '"');
}

// Encrypted with the program's cipher (its agreement with an independent implementation is tested
// on its own); data functions run before init(), so the key table is loaded here too.
QByteArray encrypted(const QByteArray& json) {
  test_support::run(AesEncryption::init());
  return test_support::run(AesEncryption::encryptCloudRecIni(QString::fromUtf8(json))).toLatin1();
}

QString decrypted(const QString& encrypted) {
  return test_support::run(AesEncryption::decryptCloudRecIni(encrypted));
}

// A document that passes the check, nested `depth` levels deep in an extra member.
QByteArray deeplyNested(int depth) {
  return json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'},'x':") +
         QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
}

}  // namespace

class TestConfiguration : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    if (QTest::currentTestFunction() != QByteArrayLiteral("beforeTheKeyTableIsLoaded")) {
      test_support::run(AesEncryption::init());
    }
  }

  void beforeTheKeyTableIsLoaded() {
    // Encrypting needs the table: the failure reaches the caller; decrypting just finds nothing.
    Configuration fromJson;
    QVERIFY_THROWS_EXCEPTION(CipherException,
                             test_support::run(fromJson.loadDecrypted(registrationJson())));

    Configuration fromIni;
    test_support::run(fromIni.loadEncrypted(readFixture(u"data/registration.ini"_s)));
    QCOMPARE(fromIni.decrypted(), QString());
    QVERIFY(!fromIni.user());
  }

  void loadEncryptedReadsTheCredentials() {
    const QByteArray json = registrationJson();
    const QByteArray file = encrypted(json);
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(file));

    QCOMPARE(configuration.encrypted(), QString::fromLatin1(file));
    QCOMPARE(configuration.decrypted(), QString::fromUtf8(json));
    QCOMPARE(configuration.adminPassword, u"Adm1n#pass"_s);
    QCOMPARE(configuration.user(), u"elvaro"_s);
    QCOMPARE(configuration.userPassword(), u"p@ss,word"_s);
  }

  void loadEncryptedRejects_data() {
    QTest::addColumn<QByteArray>("file");
    const auto device = [](const QByteArray& members) {
      return encrypted(json("{'device':{") + members + "}}");
    };
    QTest::newRow("the JSON form instead of the encrypted one") << registrationJson();
    QTest::newRow("encrypted form with a trailing line break")
        << encrypted(registrationJson()) + '\n';
    QTest::newRow("device lacks serial_num")
        << device(json("'admin_pass':'a','user':'u','pass':'p'"));
    QTest::newRow("device lacks pass")
        << device(json("'admin_pass':'a','serial_num':'s','user':'u'"));
    QTest::newRow("device is a text")
        << encrypted(json("{'device':'admin_pass serial_num user pass'}"));
    QTest::newRow("top level is an array") << encrypted(
        json("[{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'}}]"));
    QTest::newRow("text after the JSON") << encrypted(
        json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'}} x"));
    QTest::newRow("not JSON") << encrypted("admin_pass=a");
    QTest::newRow("nested 100000 levels deep") << encrypted(deeplyNested(100000));
  }

  void loadEncryptedRejects() {
    QFETCH(QByteArray, file);
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(file));
    QCOMPARE(configuration.encrypted(), QString::fromUtf8(file));
    QCOMPARE(configuration.decrypted(), QString());
    QVERIFY(!configuration.adminPassword);
    QVERIFY(!configuration.user());
    QVERIFY(!configuration.userPassword());
  }

  void membersThatAreNotTextsLeaveFieldsUnset() {
    const QByteArray text =
        json("{'device':{'admin_pass':null,'serial_num':null,'user':'u','pass':1234}}");
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(encrypted(text)));
    QCOMPARE(configuration.decrypted(), QString::fromUtf8(text));
    QVERIFY(!configuration.adminPassword);
    QCOMPARE(configuration.user(), u"u"_s);
    QVERIFY(!configuration.userPassword());
  }

  void loadDecrypted_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("spacing, escapes and non-ASCII are kept") << registrationJson() << true;
    QTest::newRow("CR LF line ends are kept")
        << QByteArray(registrationJson()).replace("\n", "\r\n") << true;
    QTest::newRow("malformed UTF-8 is replaced")
        << QByteArray(json("{'device':{'admin_pass':'a?','serial_num':'','user':'','pass':''}}"))
               .replace('?', "\xff\xfe")
        << true;
    QTest::newRow("device lacks serial_num")
        << QByteArray(json("{'device':{'admin_pass':'a','user':'u','pass':'p'}}")) << false;
    QTest::newRow("not JSON") << QByteArray("device: {}") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }

  void loadDecrypted() {
    QFETCH(QByteArray, file);
    QFETCH(bool, accepted);
    Configuration configuration;
    test_support::run(configuration.loadDecrypted(file));
    QCOMPARE(configuration.decrypted(), QString::fromUtf8(file));
    if (accepted) {
      QCOMPARE(decrypted(configuration.encrypted()), QString::fromUtf8(file));
    } else {
      QCOMPARE(configuration.encrypted(), QString());
    }
    // The JSON form is only carried over, not read.
    QVERIFY(!configuration.adminPassword);
    QVERIFY(!configuration.user());
  }

  void updateKeepsUnknownMembersAndTheirOrder() {
    const QByteArray file = encrypted(registrationJson());
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(file));
    configuration.adminPassword = u"新しい\"管理者\"パス"_s;
    test_support::run(configuration.update());

    // Compact, members in their own order, non-ASCII as itself, escapes only where needed.
    const QString expected = QString::fromUtf8(readFixture(u"data/registration.updated.json"_s));
    QCOMPARE(configuration.decrypted(), expected);
    QCOMPARE(decrypted(configuration.encrypted()), expected);

    // The same content encrypted again comes out different.
    const QString first = configuration.encrypted();
    test_support::run(configuration.update());
    QCOMPARE(configuration.decrypted(), expected);
    QVERIFY(configuration.encrypted() != first);
    QVERIFY(configuration.encrypted() != QString::fromLatin1(file));
  }

  void updateLeavesMembersOfUnsetFieldsAlone() {
    Configuration configuration;
    test_support::run(configuration.loadDecrypted(
        json("{'device':{'pass':'p','user':'u','admin_pass':'old','serial_num':'s'},'z':[]}")));
    configuration.adminPassword = u"new"_s;
    test_support::run(configuration.update());
    QCOMPARE(configuration.decrypted(),
             QString::fromUtf8(json(
                 "{'device':{'pass':'p','user':'u','admin_pass':'new','serial_num':'s'},'z':[]}")));
  }

  void parseErrorsKeepSecretsOutOfTheLog() {
    // The JSON parser quotes the text around an error; the log line must not.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(u"^error\\(_parse_check\\): (?!.*hunter2).*$"_s));
    Configuration configuration;
    test_support::run(configuration.loadDecrypted(json("{'device':{'admin_pass':'hunter2")));
    QCOMPARE(configuration.encrypted(), QString());
  }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "test_configuration.moc"
