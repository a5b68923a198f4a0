/*
 * Checks how a registration file moves between its encrypted and its JSON form, and how an edited
 * admin password is written back. Loading the encrypted form decrypts it, checks it and fills the
 * credential fields; loading the JSON form checks and encrypts it but leaves the fields unset.
 * update() then merges the fields that are set into the decrypted text and encrypts the result.
 * The cipher's key table is state shared by the whole process, so the order of the test functions
 * matters. Since encrypting the same text twice gives different results, the tests decrypt before
 * they compare.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <nlohmann/json.hpp>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "models/configuration.h"
#include "support/core_support.h"

using namespace Qt::StringLiterals;

namespace {

// Returns the bytes untouched, line ends included. A missing fixture aborts the whole run, because
// an empty result could pass for a rejected file in some tests.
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
  // Each apostrophe is converted, so the texts passed in can't contain one as data: {'a':1}
  // becomes {"a":1}.
  return QByteArray(text).replace('\'', '"');
}

// Encrypted with the program's cipher (its agreement with an independent implementation is tested
// on its own); data functions run before init(), so the key table is loaded here too.
QByteArray encrypted(const QByteArray& json) {
  test_support::run(AesEncryption::init());
  return test_support::run(AesEncryption::encryptCloudRecIni(QString::fromUtf8(json))).toLatin1();
}

// The way back, used to look inside encrypted(); it relies on the key table being loaded already.
QString decrypted(const QString& encrypted) {
  return test_support::run(AesEncryption::decryptCloudRecIni(encrypted));
}

// A document that passes the check, nested `depth` levels deep in an extra member.
QByteArray deeplyNested(int depth) {
  // The device object is complete, so only the nesting can be a reason to refuse the text. A depth
  // of 2 gives 'x':[[]], and the outer object adds one level more.
  return json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'},'x':") +
         QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
}

}  // namespace

// Qt Test runs the slots in the order of their declaration, and a _data function before init().
// The test without the key table must therefore stay first: encrypted() loads the table, and a
// data function calling it earlier would spoil that test.
class TestConfiguration : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test function and again for each data row. Comparing with a QByteArray
  // compares the characters of the name, not two pointers.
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
    // The encrypted text comes from a stored fixture because encrypted() would load the very table
    // that has to be absent here.
    test_support::run(fromIni.loadEncrypted(readFixture(u"data/registration.ini"_s)));
    QCOMPARE(fromIni.decrypted(), QString());
    QVERIFY(!fromIni.user());
  }

  void loadEncryptedReadsTheCredentials() {
    const QByteArray json = registrationJson();
    const QByteArray file = encrypted(json);
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(file));

    // The encrypted text is kept as it was read, and the decrypted one keeps the layout of the
    // original JSON; neither is written anew on loading.
    QCOMPARE(configuration.encrypted(), QString::fromLatin1(file));
    QCOMPARE(configuration.decrypted(), QString::fromUtf8(json));
    QCOMPARE(configuration.adminPassword, u"Adm1n#pass"_s);
    QCOMPARE(configuration.user(), u"elvaro"_s);
    QCOMPARE(configuration.userPassword(), u"p@ss,word"_s);
  }

  void loadEncryptedRejects_data() {
    QTest::addColumn<QByteArray>("file");
    // Wraps the given members in a device object and encrypts the whole, so these rows get past
    // the cipher and fail in the check of the content. The members must have been through json()
    // already.
    const auto device = [](const QByteArray& members) {
      return encrypted(json("{'device':{") + members + "}}");
    };
    QTest::newRow("the JSON form instead of the encrypted one") << registrationJson();
    QTest::newRow("encrypted form with a trailing line break")
        << encrypted(registrationJson()) + '\n';
    // The check wants serial_num although no test here reads it back as a field.
    QTest::newRow("device lacks serial_num")
        << device(json("'admin_pass':'a','user':'u','pass':'p'"));
    QTest::newRow("device lacks pass")
        << device(json("'admin_pass':'a','serial_num':'s','user':'u'"));
    // All four member names occur in this text, so a check that merely searched for them would
    // wrongly accept it.
    QTest::newRow("device is a text")
        << encrypted(json("{'device':'admin_pass serial_num user pass'}"));
    QTest::newRow("top level is an array") << encrypted(
        json("[{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'}}]"));
    QTest::newRow("text after the JSON") << encrypted(
        json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'}} x"));
    QTest::newRow("not JSON") << encrypted("admin_pass=a");
    // Decrypts well and has a complete device; it must be turned down without exhausting the
    // stack.
    QTest::newRow("nested 100000 levels deep") << encrypted(deeplyNested(100000));
    // The mark is a character of the text, which base64 does not allow.
    QTest::newRow("encrypted form after a byte order mark")
        << "\xEF\xBB\xBF" + encrypted(registrationJson());
  }

  void loadEncryptedRejects() {
    QFETCH(QByteArray, file);
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(file));
    // A rejected file is still remembered in its encrypted form. An empty decrypted text is what
    // tells a caller that it was not accepted, and no field may be filled halfway.
    QCOMPARE(configuration.encrypted().toUtf8(), file);
    QCOMPARE(configuration.decrypted(), QString());
    QVERIFY(!configuration.adminPassword);
    QVERIFY(!configuration.user());
    QVERIFY(!configuration.userPassword());
  }

  void membersThatAreNotTextsLeaveFieldsUnset() {
    const QByteArray text =
        json("{'device':{'admin_pass':null,'serial_num':null,'user':'u','pass':1234}}");
    Configuration configuration;
    // The check asks that the members exist, not that they are texts, so null passes. The number
    // 1234 is not turned into "1234"; its field stays unset, while the valid user is still read.
    test_support::run(configuration.loadEncrypted(encrypted(text)));
    QCOMPARE(configuration.decrypted(), QString::fromUtf8(text));
    QVERIFY(!configuration.adminPassword);
    QCOMPARE(configuration.user(), u"u"_s);
    QVERIFY(!configuration.userPassword());
  }

  void loadDecrypted_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("kept");  // the decrypted text in UTF-8
    QTest::addColumn<bool>("accepted");
    const QByteArray registration = registrationJson();
    QTest::newRow("spacing, escapes and non-ASCII are kept")
        << registration << registration << true;
    QTest::newRow("CR LF line ends are kept")
        << QByteArray(registration).replace("\n", "\r\n")
        << QByteArray(registration).replace("\n", "\r\n") << true;
    QTest::newRow("a byte order mark is kept")
        << "\xEF\xBB\xBF" + registration << "\xEF\xBB\xBF" + registration << true;
    // The question mark stands for the place of the bad bytes: ff and fe each become one U+FFFD,
    // so two bytes turn into two characters. Empty credentials are accepted, since the members are
    // present.
    QTest::newRow("malformed UTF-8 is replaced")
        << QByteArray(json("{'device':{'admin_pass':'a?','serial_num':'','user':'','pass':''}}"))
               .replace('?', "\xff\xfe")
        << QByteArray(json("{'device':{'admin_pass':'a?','serial_num':'','user':'','pass':''}}"))
               .replace('?', "\uFFFD\uFFFD")
        << true;
    QTest::newRow("device lacks serial_num")
        << json("{'device':{'admin_pass':'a','user':'u','pass':'p'}}")
        << json("{'device':{'admin_pass':'a','user':'u','pass':'p'}}") << false;
    QTest::newRow("not JSON") << QByteArray("device: {}") << QByteArray("device: {}") << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    // Its encrypted form could not be decrypted again.
    const QByteArray tooLong =
        json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'},'x':'") +
        QByteArray(AesEncryption::maxPlaintextLength, 'x') + json("'}");
    // The padding alone is as long as the cipher allows, so the JSON around it pushes the text
    // over the limit.
    QTest::newRow("longer than the cipher reads back") << tooLong << tooLong << false;
    // Each malformed byte becomes a replacement character of three bytes.
    const QByteArray growing =
        json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'},'x':'") +
        QByteArray(300 * 1000, '\xff') + json("'}");
    // The 300,000 bad bytes grow to 900,000 bytes of replacement characters.
    QTest::newRow("longer than the cipher reads back once replaced")
        << growing << QByteArray(growing).replace('\xff', "\xEF\xBF\xBD") << false;
  }

  void loadDecrypted() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, kept);
    QFETCH(bool, accepted);
    Configuration configuration;
    test_support::run(configuration.loadDecrypted(file));
    // The text is kept even when it is refused, unlike with loadEncrypted(). Here the empty
    // encrypted form is the sign of refusal.
    QCOMPARE(configuration.decrypted().toUtf8(), kept);
    if (accepted) {
      QCOMPARE(decrypted(configuration.encrypted()).toUtf8(), kept);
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
    // Mixes non-ASCII characters with quotes: the first must be written as they are, the second
    // need a backslash.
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
    // Loading the JSON form leaves user and password unset, so only the admin password is there to
    // be written. The other two must keep their values rather than be cleared, and admin_pass must
    // stay in third place.
    test_support::run(configuration.loadDecrypted(
        json("{'device':{'pass':'p','user':'u','admin_pass':'old','serial_num':'s'},'z':[]}")));
    configuration.adminPassword = u"new"_s;
    test_support::run(configuration.update());
    QCOMPARE(configuration.decrypted(),
             QString::fromUtf8(json(
                 "{'device':{'pass':'p','user':'u','admin_pass':'new','serial_num':'s'},'z':[]}")));
  }

  // update() writes what ordered_json itself makes of the text: members in their order, a repeated
  // name in its first place with its last value, numbers as the library writes them.
  void updateWritesAsOrderedJson_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray device =
        json("'device':{'user':'u','admin_pass':'a','pass':'p','serial_num':1}");
    // Here z stays first with the value 3, and the second a replaces the first one whole, with its
    // own repeated b reduced to [2]: {"z":3,"device":{...},"a":{"b":[2]}}.
    QTest::newRow("repeated names")
        << json("{'z':1,") + device + json(",'a':2,'z':3,'a':{'b':1,'b':[2]}}");
    QTest::newRow("numbers and escapes")
        << json("{") + device +
               json(
                   ",'n':[1.0,1e2,-0,-0.0,18446744073709551615,-9223372036854775808,0.1],"
                   "'s':'\\u00e9\\ud83c\\udfa5\\t\\/'}");
    // The later device replaces the earlier one instead of merging with it, so x disappears, but
    // it keeps the place before y.
    QTest::newRow("device repeated")
        << json("{'device':{'user':'old','x':1},'y':2,") + device + json("}");
    QTest::newRow("objects in arrays in objects")
        << json("{") + device + json(",'l':[{'k':2,'j':1,'k':3},[],{},[{'q':[{'r':null}]}]]}");
  }

  void updateWritesAsOrderedJson() {
    QFETCH(QByteArray, file);
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(encrypted(file)));
    configuration.adminPassword = u"new"_s;
    test_support::run(configuration.update());

    // Repeats the work of update() with the library itself. User and password are dereferenced
    // without a test, so each row has to give both as texts, in the device that counts last.
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(file.toStdString());
    expected["device"]["admin_pass"] = "new";
    expected["device"]["user"] = configuration.user()->toStdString();
    expected["device"]["pass"] = configuration.userPassword()->toStdString();
    QCOMPARE(configuration.decrypted(), QString::fromStdString(expected.dump()));
  }

  // A file of 60,000 members took ordered_json half a minute to read back; now it is linear.
  void updateIsLinearInTheMembers() {
    QByteArray file = json("{'device':{'admin_pass':'a','serial_num':'s','user':'u','pass':'p'}");
    for (int i = 0; i < 60000; ++i) {
      file += json(",'m") + QByteArray::number(i) + json("':0");
    }
    file += '}';
    Configuration configuration;
    test_support::run(configuration.loadEncrypted(encrypted(file)));
    configuration.adminPassword = u"new"_s;
    QElapsedTimer timer;
    // Only update() is timed; building, encrypting and loading the file stay outside. The limit of
    // five seconds leaves room for slow machines yet is far below the half minute of quadratic
    // work.
    timer.start();
    test_support::run(configuration.update());
    const qint64 elapsed = timer.elapsed();
    // Shows that the speed costs nothing in content: apart from the password the text is the same,
    // byte for byte.
    QCOMPARE(configuration.decrypted().toUtf8(),
             QByteArray(file).replace(json("'admin_pass':'a'"), json("'admin_pass':'new'")));
    qDebug("update of 60,000 members: %lld ms", elapsed);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
  }

  void parseErrorsKeepSecretsOutOfTheLog() {
    // The JSON parser quotes the text around an error; the log line must not.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(u"^error\\(_parse_check\\): (?!.*hunter2).*$"_s));
    Configuration configuration;
    // The text breaks off inside the password, which puts the secret right where the parser
    // reports its error.
    test_support::run(configuration.loadDecrypted(json("{'device':{'admin_pass':'hunter2")));
    QCOMPARE(configuration.encrypted(), QString());
  }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "test_configuration.moc"
