/*
 * Checks AesEncryption from the outside: texts go through its encryption and decryption, and the
 * result is taken apart, tampered with, reassembled or handed to a Python script that implements
 * the same cipher. The key table is state that the tests share: keyTableLifecycle meets it empty
 * and leaves it loaded, and init() loads it before the other tests. A failed encryption is seen as
 * a thrown exception, a failed decryption as an empty text plus a log line that begins with the
 * exception's name. Tests that rely on the development keys skip themselves when the build carries
 * another key table.
 */
#include <zlib.h>

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "models/aes_encryption.h"
#include "models/commons.h"
#include "support/core_support.h"

using namespace Qt::StringLiterals;

namespace {

// qFatal ends the whole program, so a missing fixture cannot pass for an empty file in a later
// comparison.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qFatal("cannot read %s", qPrintable(path));
  }
  return file.readAll();
}

// The layers of an encrypted text, taken apart with zlib and Qt's base64 rather than the code
// under test: the four base64 parts C, K, N, T.
QStringList parts(const QString& encrypted) {
  // Qt's decoder skips characters outside the alphabet here, so this helper does not prove the
  // base64 well formed; roundTrip() checks that with its own pattern.
  const QByteArray stream = QByteArray::fromBase64(encrypted.toLatin1());
  // uncompress() does not grow its target. A text that inflates to more than this 1 MiB makes it
  // fail, and the caller gets an empty list.
  QByteArray joined(1 << 20, '\0');
  // Read and written by uncompress(): the room available on the way in, the bytes produced on the
  // way out. The buffer is cut to the second value below.
  uLongf length = uLongf(joined.size());
  if (uncompress(reinterpret_cast<Bytef*>(joined.data()), &length,
                 reinterpret_cast<const Bytef*>(stream.constData()),
                 uLong(stream.size())) != Z_OK) {
    return {};
  }
  joined.truncate(qsizetype(length));
  return QString::fromUtf8(joined).split(QLatin1Char(','));
}

// The encrypted text made of these parts (qCompress writes a 4-byte length before the stream).
QString assemble(const QStringList& parts) {
  return QString::fromLatin1(qCompress(parts.join(QLatin1Char(',')).toUtf8(), 6).mid(4).toBase64());
}

QString base64(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64(const QString& text) {
  return QByteArray::fromBase64(text.toLatin1());
}

QString developmentKeyList() {
  return QFINDTESTDATA("../resources/keys/development-keys.json");
}

// The tests that use fixtures or the independent implementation need the development keys.
bool developmentKeysCompiledIn() {
  return readFile(AesEncryption::defaultKeyTablePath()) ==
         readFile(QFINDTESTDATA("../resources/keys/development.keytable"));
}

// A macro, because QSKIP returns from the function it stands in. Inside a helper function it would
// leave just the helper, and the test would run on.
#define REQUIRE_DEVELOPMENT_KEYS()                                                  \
  if (!developmentKeysCompiledIn()) {                                               \
    QSKIP("built with another key table than resources/keys/development.keytable"); \
  }

// Runs the independent implementation of the cipher (python3-cryptography, zlib, base64).
struct PythonResult {
  // The script's own code after a normal exit, or -1 when it crashed, did not start or ran out of
  // time.
  int exitCode;
  QByteArray output;
  QByteArray errors;
};

PythonResult python(const QStringList& arguments, const QByteArray& input) {
  QProcess process;
  process.start(QStringLiteral("python3"),
                QStringList{QFINDTESTDATA("tools/registration_cipher.py")} + arguments);
  process.write(input);
  // Gives the script the end of its input once everything is written; a reader that waits for the
  // end would otherwise hang until the timeout.
  process.closeWriteChannel();
  // Also false when python3 could not be started. A process still running is killed when the
  // QProcess goes out of scope.
  if (!process.waitForFinished(30000)) {
    return {-1, {}, "python3 did not finish"};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput(), process.readAllStandardError()};
}

// The enciphered text of a zlib stream of `count` commas, made a piece at a time.
QString commaBomb(qsizetype count) {
  z_stream stream{};
  deflateInit(&stream, 9);
  // One block is fed to deflate() over and over, so the memory needed here does not grow with
  // count.
  const QByteArray commas(64 * 1024, ',');
  QByteArray compressed;
  char out[64 * 1024];
  // With count = 150000 the pieces are 65536, 65536 and 18928, the last one with Z_FINISH. A count
  // of 0 still enters the loop once, which yields a complete stream of nothing.
  for (qsizetype left = count; left >= 0; left -= commas.size()) {
    const qsizetype piece = std::min(left, commas.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(commas.constData()));
    stream.avail_in = uInt(piece);
    const int flush = left <= commas.size() ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer means that deflate() may hold more, so it is called again
    // until it leaves room. After Z_FINISH that also means the stream has its end.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out);
      stream.avail_out = sizeof out;
      deflate(&stream, flush);
      compressed.append(out, qsizetype(sizeof out - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) {
      break;
    }
  }
  deflateEnd(&stream);
  return base64(compressed);
}

// A size from /proc/self/status in bytes.
qint64 statusBytes(const char* field) {
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      // The field name has to include its colon. From "VmHWM:   1234 kB" the rest is trimmed and
      // cut at the blank, and 1234 * 1024 gives 1263616 bytes.
      return line.mid(qsizetype(strlen(field))).trimmed().split(' ')[0].toLongLong() * 1024;
    }
  }
  return 0;
}

// Characters of one to four UTF-8 bytes, one of them a surrogate pair in UTF-16, so that code
// which mixes up characters, UTF-16 units and bytes gets a wrong length. Quotes, a backslash and a
// line break are there to catch escaping.
QString japaneseText() {
  return QStringLiteral("登録情報ファイル 🎥 — ünïcödé, \"quoted\", back\\slash\n");
}

// Every log line written while the object lives, whatever its level.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    // Later rules win, so Qt's own categories stay silent although the first rule turns debug
    // output on for everything.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*=false"));
    // While this handler is installed it takes the place of the test framework's; the destructor
    // has to put that one back or later ignoreMessage() calls would wait in vain.
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { lines() << line; });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
  }
  // A message handler is a plain function pointer, so the lambda cannot capture the object and the
  // lines live in a static list. Two captures at the same time would share it.
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }

 private:
  QtMessageHandler previous_;
};

}  // namespace

// Qt Test runs the slots in the order of their declaration. keyTableLifecycle has to stay the
// first test, since one placed before it would load the key table.
class TestAesEncryption : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    // The first test sees the program before the key table is loaded; every other one after.
    if (QTest::currentTestFunction() != QByteArrayLiteral("keyTableLifecycle")) {
      // Repeating this before each test costs little: a table that is already loaded stays as it
      // is, as keyTableLifecycle shows.
      test_support::run(AesEncryption::init());
    }
  }

  void keyTableLifecycle() {
    REQUIRE_DEVELOPMENT_KEYS();
    // The enciphered counterpart of data/registration.json, which is what it must decrypt to once
    // the table is there.
    const QString fixture = QString::fromLatin1(readFile(QFINDTESTDATA("data/registration.ini")));

    // Before the table is loaded encryption fails to its caller and decryption yields nothing.
    QVERIFY_THROWS_EXCEPTION(CipherException,
                             test_support::run(AesEncryption::encryptCloudRecIni(u"x"_s)));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(fixture)), QString());

    // A damaged or missing table fails init and leaves the table empty.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(u"^The key table could not be loaded: "_s));
    QVERIFY_THROWS_EXCEPTION(
        Exception, test_support::run(AesEncryption::init(QFINDTESTDATA("data/damaged.keytable"))));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(u"^The key table could not be loaded: "_s));
    QVERIFY_THROWS_EXCEPTION(
        Exception, test_support::run(AesEncryption::init(u"/nonexistent/agent.keytable"_s)));
    QVERIFY_THROWS_EXCEPTION(CipherException,
                             test_support::run(AesEncryption::encryptCloudRecIni(u"x"_s)));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(fixture)), QString());

    // init returns before the work is done: the table is filled on a later turn of the loop.
    QCoro::Task<void> loading = AesEncryption::init();
    QVERIFY_THROWS_EXCEPTION(CipherException,
                             test_support::run(AesEncryption::encryptCloudRecIni(u"x"_s)));
    // A task cannot be copied, so it is moved into run(), which waits for the loading begun above.
    test_support::run(std::move(loading));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(fixture)),
             QString::fromUtf8(readFile(QFINDTESTDATA("data/registration.json"))));

    // Once loaded, the table stays as it is.
    test_support::run(AesEncryption::init(QFINDTESTDATA("data/damaged.keytable")));
    QVERIFY(!test_support::run(AesEncryption::decryptCloudRecIni(fixture)).isEmpty());
  }

  void roundTrip_data() {
    QTest::addColumn<QString>("text");
    // Decryption returns an empty text for a failure too, so for this row it is the check of the
    // layers that proves the encryption worked.
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << u"{\"device\":{\"admin_pass\":\"a\"}}"_s;
    QTest::newRow("non-ASCII") << japaneseText();
    QTest::newRow("commas and base64 characters") << u"a,b,,c==,+/"_s;
    QTest::newRow("200 KiB") << QString(200 * 1024, QLatin1Char('x')) + japaneseText();
    // A UTF-8 decoder that swallows a leading byte order mark would return one character less.
    QTest::newRow("byte order mark first") << u"\uFEFF{\"device\":{}}"_s;
    // The letter y takes one byte in UTF-8, so this row hits the limit whether it is counted in
    // characters or in bytes. One letter more is refused in
    // encryptionRefusesWhatCannotBeReadBack().
    QTest::newRow("the longest text") << QString(AesEncryption::maxPlaintextLength, u'y');
  }

  void roundTrip() {
    QFETCH(QString, text);
    const QString encrypted = test_support::run(AesEncryption::encryptCloudRecIni(text));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(encrypted)), text);

    // The layers are as the agents expect them: 16-byte vector, 16-byte tag, ciphertext as long
    // as the UTF-8 plaintext, plain base64 without white space.
    QVERIFY(QRegularExpression(u"^[A-Za-z0-9+/]*={0,2}$"_s).match(encrypted).hasMatch());
    const QStringList layers = parts(encrypted);
    QCOMPARE(layers.size(), 4);
    // The cipher adds no padding: "ab" becomes 2 bytes of ciphertext, not a full block.
    QCOMPARE(fromBase64(layers[0]).size(), text.toUtf8().size());
    QVERIFY(QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s})
                .contains(QString::fromUtf8(fromBase64(layers[1]))));
    QCOMPARE(fromBase64(layers[2]).size(), 16);
    QCOMPARE(fromBase64(layers[3]).size(), 16);
  }

  // A longer text would be encrypted into a file that no decryption accepts.
  void encryptionRefusesWhatCannotBeReadBack() {
    QVERIFY_THROWS_EXCEPTION(RangeException,
                             test_support::run(AesEncryption::encryptCloudRecIni(
                                 QString(AesEncryption::maxPlaintextLength + 1, u'y'))));
  }

  void encryptionsDifferAndUseEveryKeyName() {
    const QString text = u"same text"_s;
    QSet<QString> encryptions;
    QSet<QString> names;
    QSet<QString> vectors;
    for (int i = 0; i < 200; ++i) {
      const QString encrypted = test_support::run(AesEncryption::encryptCloudRecIni(text));
      encryptions.insert(encrypted);
      const QStringList layers = parts(encrypted);
      names.insert(QString::fromUtf8(fromBase64(layers[1])));
      vectors.insert(layers[2]);
    }
    QCOMPARE(encryptions.size(), 200);
    // A vector used twice would make the set smaller than 200. Among random 16-byte values a
    // chance repetition can be ruled out.
    QCOMPARE(vectors.size(), 200);
    // Missing one of the four names in 200 draws has a chance of about 1e-25.
    QCOMPARE(names, QSet<QString>({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
  }

  void decryptionFailures_data() {
    QTest::addColumn<QString>("encrypted");
    QTest::addColumn<QString>("logged");

    test_support::run(AesEncryption::init());  // data functions run before init()
    // Two bytes of ciphertext make four base64 characters that end in one "=". The row with the
    // unpadded ciphertext needs that sign; a text of three bytes would leave nothing to remove.
    const QString valid = test_support::run(AesEncryption::encryptCloudRecIni(u"ab"_s));
    const QStringList layers = parts(valid);
    // Replaces one layer and rebuilds the rest unchanged. The indexes are 0 for the ciphertext, 1
    // for the key name, 2 for the vector and 3 for the tag.
    const auto with = [&](int index, const QString& part) {
      QStringList changed = layers;
      changed[index] = part;
      return assemble(changed);
    };
    // Flips the lowest bit of the first byte. Length and base64 stay valid, so the text passes the
    // format checks and has to fail in the cipher.
    const auto flipped = [&](int index) {
      QByteArray bytes = fromBase64(layers[index]);
      bytes[0] = char(bytes[0] ^ 1);
      return with(index, base64(bytes));
    };
    const QByteArray stream = fromBase64(valid);

    QTest::newRow("trailing line break") << valid + u"\n"_s << u"FormatException"_s;
    QTest::newRow("trailing CR LF") << valid + u"\r\n"_s << u"FormatException"_s;
    QTest::newRow("leading space") << u" "_s + valid << u"FormatException"_s;
    QTest::newRow("empty text") << QString() << u"FormatException"_s;
    QTest::newRow("not base64") << u"%%%%"_s << u"FormatException"_s;
    QTest::newRow("base64 of garbage") << base64("not a zlib stream") << u"FormatException"_s;
    // The last four bytes of a zlib stream are its checksum. The data is complete here and just
    // the proof of it is missing.
    QTest::newRow("truncated stream") << base64(stream.chopped(4)) << u"FormatException"_s;
    QTest::newRow("bytes after the stream") << base64(stream + "xyz") << u"FormatException"_s;
    QTest::newRow("three parts") << assemble(layers.first(3)) << u"FormatException"_s;
    QTest::newRow("unpadded ciphertext")
        << with(0, QString(layers[0]).remove(QLatin1Char('='))) << u"FormatException"_s;
    // A readable name without a key is a cipher error, while the next row's name cannot even be
    // decoded and is a format error.
    QTest::newRow("key name not in the table") << with(1, base64("9")) << u"CipherException"_s;
    QTest::newRow("key name not UTF-8") << with(1, base64("\xff")) << u"FormatException"_s;
    QTest::newRow("tampered ciphertext") << flipped(0) << u"CipherException"_s;
    QTest::newRow("wrong tag") << flipped(3) << u"CipherException"_s;
    // Some cipher interfaces accept a shortened tag, so the first 12 bytes of the right one must
    // be refused as well.
    QTest::newRow("tag cut to 12 bytes")
        << with(3, base64(fromBase64(layers[3]).first(12))) << u"CipherException"_s;
    QTest::newRow("empty vector") << with(2, QString()) << u"CipherException"_s;
    QTest::newRow("other vector") << flipped(2) << u"CipherException"_s;
    // A stream of some 65 KB that inflates to 65 MiB is refused before it is inflated whole.
    QTest::newRow("inflates beyond reason")
        << base64(qCompress(QByteArray(65 * 1024 * 1024, ','), 9).mid(4)) << u"RangeException"_s;
    QTest::newRow("inflates to one byte too many")
        << commaBomb(AesEncryption::maxEncipheredLength + 1) << u"RangeException"_s;
    // Longer than any stream that inflates to at most 1 MiB: refused before it is decoded.
    QTest::newRow("2 MiB of base64") << QString(2 * 1024 * 1024, u'A') << u"RangeException"_s;
  }

  void decryptionFailures() {
    QFETCH(QString, encrypted);
    QFETCH(QString, logged);
    // An expected message that does not arrive fails the test, so this line also checks which
    // exception was logged and that it was logged at info level.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^"_s + logged + u": "_s));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(encrypted)), QString());
  }

  // A file of 87 KB that inflates to 64 Mi commas took 1.7 GB and seconds before it was refused:
  // now a few megabytes.
  void craftedStreamIsRefusedInBoundedMemory() {
    const QString crafted = commaBomb(64 * 1024 * 1024);
    QVERIFY(crafted.size() < 100 * 1024);
    // On Linux, writing 5 here resets the peak resident size that VmHWM reports. It comes after
    // the crafted text is built, so that building it does not count.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
      QSKIP("the peak memory of the process cannot be reset here");
    }
    // QFile buffers what is written, so closing the file is what hands the 5 to the kernel before
    // the first reading is taken.
    clear.close();
    const qint64 before = statusBytes("VmHWM:");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^RangeException: "_s));
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(crafted)), QString());
    // (Its time is a figure of bench_hostile.)
    const qint64 growth = statusBytes("VmHWM:") - before;
    QVERIFY2(growth < 32 * 1024 * 1024, qPrintable(QString::number(growth)));
  }

  void extraPartsAreIgnored_data() {
    QTest::addColumn<QString>("extra");
    QTest::newRow("two") << u"whatever,"_s;
    QTest::newRow("half a million") << QString(500 * 1000, u',');
  }

  void extraPartsAreIgnored() {
    QFETCH(QString, extra);
    QStringList layers =
        parts(test_support::run(AesEncryption::encryptCloudRecIni(japaneseText())));
    // The joined text then reads C,K,N,T,whatever, which splits into six parts, the last one
    // empty. The first four must be enough.
    layers << extra;
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(assemble(layers))),
             japaneseText());
  }

  void malformedPlaintextIsReplaced() {
    REQUIRE_DEVELOPMENT_KEYS();
    // The tag is right, as the script enciphered these very bytes; just the decoding to text meets
    // two bytes that are not UTF-8. Each becomes one replacement character.
    const PythonResult made = python({u"encrypt"_s, developmentKeyList(), u"2"_s}, "ok \xff\xfe!");
    QVERIFY2(made.exitCode == 0, made.errors.constData());
    QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(QString::fromLatin1(made.output))),
             u"ok \uFFFD\uFFFD!"_s);
  }

  void interoperatesWithAnIndependentImplementation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyName");
    QTest::newRow("non-ASCII, key 1") << japaneseText() << u"1"_s;
    QTest::newRow("JSON, key 4") << QString::fromUtf8(
                                        readFile(QFINDTESTDATA("data/registration.json")))
                                 << u"4"_s;
    QTest::newRow("empty, key 3") << QString() << u"3"_s;
    QTest::newRow("byte order mark, key 2") << u"\uFEFF{}"_s << u"2"_s;
    // Agents may use names this program never encrypts with.
    QTest::newRow("key 5") << u"x"_s << u"5"_s;
  }

  void interoperatesWithAnIndependentImplementation() {
    REQUIRE_DEVELOPMENT_KEYS();
    QFETCH(QString, text);
    QFETCH(QString, keyName);

    // The script gets the key list but no key name, so it has to find the key through the name
    // inside the text. The keyName column matters for the opposite direction below.
    const QString ours = test_support::run(AesEncryption::encryptCloudRecIni(text));
    const PythonResult decrypted = python({u"decrypt"_s, developmentKeyList()}, ours.toLatin1());
    QVERIFY2(decrypted.exitCode == 0, decrypted.errors.constData());
    QCOMPARE(decrypted.output, text.toUtf8());

    const PythonResult theirs =
        python({u"encrypt"_s, developmentKeyList(), keyName}, text.toUtf8());
    QVERIFY2(theirs.exitCode == 0, theirs.errors.constData());
    QCOMPARE(
        test_support::run(AesEncryption::decryptCloudRecIni(QString::fromLatin1(theirs.output))),
        text);
  }

  void nothingSecretIsLogged() {
    REQUIRE_DEVELOPMENT_KEYS();
    const QString secret = u"{\"device\":{\"admin_pass\":\"S3cret-Adm1n\"}}"_s;
    QStringList lines;
    {
      // The inner block ends the capture before the lines are examined, so they are copied out
      // first.
      const LogCapture capture;
      const QString encrypted = test_support::run(AesEncryption::encryptCloudRecIni(secret));
      QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(encrypted)), secret);
      // The added line break forces a failure, so that the messages of the error path are searched
      // for secrets too.
      QCOMPARE(test_support::run(AesEncryption::decryptCloudRecIni(encrypted + u"\n"_s)),
               QString());
      lines = LogCapture::lines();
    }
    QVERIFY(lines.size() >= 6);  // the lengths, the joined parts and the failure are logged
    // Finding the cipher's own length line exactly once proves that the capture was working;
    // without it the searches below could pass on an empty log.
    QCOMPARE(lines.filter(u"secretBox.cipherText.length: %1"_s.arg(secret.toUtf8().size())).size(),
             1);
    QVERIFY(lines.filter(u"S3cret"_s).isEmpty());
    const QString keyList = QString::fromLatin1(readFile(developmentKeyList()));
    for (const auto& match : QRegularExpression(u"[0-9a-f]{64}"_s).globalMatch(keyList)) {
      QVERIFY(lines.filter(match.captured(), Qt::CaseInsensitive).isEmpty());
    }
  }

  void valuesFromHexString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<bool>("fails");
    const QString key = u"00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100"_s;
    QTest::newRow("64 digits") << key << QByteArray::fromHex(key.toLatin1()) << false;
    QTest::newRow("both letter cases") << u"aBAb"_s << QByteArray("\xab\xab") << false;
    // The pairs are "0g", "12", "zz", "+1", " f" and "fF". Just 12 and fF are two hex digits; "+1"
    // and " f" would slip through a number parser that allows a sign or blanks.
    QTest::newRow("pairs that are not numbers are skipped")
        << u"0g12zz+1 ffF"_s << QByteArray("\x12\xff") << false;
    QTest::newRow("nothing but skipped pairs") << u"xyxy"_s << QByteArray() << false;
    // An empty text and an odd number of characters are errors of the whole text, unlike a pair
    // that cannot be read, which is skipped.
    QTest::newRow("empty") << QString() << QByteArray() << true;
    QTest::newRow("three characters") << u"abc"_s << QByteArray() << true;
    QTest::newRow("63 digits") << key.chopped(1) << QByteArray() << true;
  }

  void valuesFromHexString() {
    QFETCH(QString, text);
    QFETCH(QByteArray, values);
    QFETCH(bool, fails);
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(RangeException, AesEncryption::valuesFromHexString(text));
    } else {
      QCOMPARE(AesEncryption::valuesFromHexString(text), values);
    }
  }
};

// Creates an application without a GUI, which still supplies the event loop that the asynchronous
// calls need.
QTEST_GUILESS_MAIN(TestAesEncryption)
#include "test_aes_encryption.moc"
