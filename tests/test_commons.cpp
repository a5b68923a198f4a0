/*
 * Exercises the value types, exceptions, UTF-8 decoding, JSON parsing and synchronous waiting that
 * the rest of the program builds on, with no network and no files. Slots ending in _data fill a
 * table, and the slot of the same name runs once per row, fetching columns by name. The tests
 * share no state, so their order does not matter. The limits are tested from both sides: the
 * largest accepted input, then one step beyond it.
 */
#include <QCoroTimer>
#include <QTest>
#include <nlohmann/json.hpp>

#include "models/commons.h"
#include "models/extensions.h"
#include "support/sync_wait.h"

class TestCommons : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void specificationByVendor_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("adminUserName");
    QTest::addColumn<bool>("supported");
    QTest::newRow("Uniview") << "Uniview"
                             << "admin" << true;
    // The vendor is matched exactly: "uniview" gets the same result as a vendor without support,
    // user name "root" and no features.
    QTest::newRow("letter case differs") << "uniview"
                                         << "root" << false;
    QTest::newRow("Vivotek") << "Vivotek"
                             << "root" << false;
    QTest::newRow("empty") << ""
                           << "root" << false;
  }

  void specificationByVendor() {
    QFETCH(QString, vendor);
    QFETCH(QString, adminUserName);
    QFETCH(bool, supported);
    const auto capabilities = DeviceSpecification::fromVendor(vendor);
    QCOMPARE(capabilities.adminUserName, adminUserName);
    // One expected column stands for all four features; a vendor supporting only some of them
    // would need a column for each.
    QCOMPARE(capabilities.deviceRestorationSupported, supported);
    QCOMPARE(capabilities.sdCardFormattingSupported, supported);
    QCOMPARE(capabilities.networkSettingSupported, supported);
    QCOMPARE(capabilities.logReceivingSupported, supported);
  }

  void deviceEnteredByAddressIsUniview() {
    const Device device(QStringLiteral("192.168.0.10"), {}, {}, {});
    QCOMPARE(device.vendor, QStringLiteral("Uniview"));
    // Feeds the default vendor back into the lookup, so the two spellings cannot drift apart
    // unnoticed.
    QVERIFY(DeviceSpecification::fromVendor(device.vendor).deviceRestorationSupported);
  }

  void exceptionTextForms() {
    QCOMPARE(AuthenticationException(QStringLiteral("Password error.")).toString(),
             QStringLiteral("AuthenticationException: Password error., causeException: null, "
                            "caseStackTrace: null"));

    const SocketException socket(QStringLiteral("Connection refused"));
    const TesmoApiException tesmo(QStringLiteral("Could not connect to device."), socket);
    // Only the beginning can be compared, since the trace that follows differs by build and
    // platform.
    QVERIFY(tesmo.toString().startsWith(
        QStringLiteral("TesmoApiException: Could not connect to device., causeException: "
                       "SocketException: Connection refused, caseStackTrace: ")));
    QVERIFY(!tesmo.toString().endsWith(QStringLiteral("caseStackTrace: null")));
    // The trace reported is the one the cause captured, not that of the wrapping exception.
    QCOMPARE(*tesmo.caseStackTrace(), socket.stackTrace().toString());

    // A cause that is one of the program's own types is written with its own name and cause.
    const CloudCamApiException outer(QStringLiteral("outer"), tesmo);
    const QString text = outer.toString();
    QVERIFY(text.startsWith(QStringLiteral(
        "CloudCamApiException: outer, causeException: TesmoApiException: Could not connect to "
        "device., causeException: SocketException: Connection refused, caseStackTrace: ")));
    QCOMPARE(QString::fromUtf8(outer.what()), text);
  }

  void exceptionsAreTypedAndCopyable() {
    const LapiException lapi(QStringLiteral("x"));
    // Cloning through the base must keep the dynamic type; a copy sliced to Exception would fail
    // both casts below.
    const std::shared_ptr<const Exception> copy = lapi.clone();
    QVERIFY(dynamic_cast<const LapiException*>(copy.get()));
    QVERIFY(dynamic_cast<const IOException*>(copy.get()));
    const AuthenticationException authentication(QStringLiteral("Password error."));
    QVERIFY(dynamic_cast<const HttpException*>(&authentication));
    QVERIFY(!authentication.uri().has_value());
    // The trace is there although this exception was never thrown.
    QVERIFY(!lapi.stackTrace().toString().isEmpty());
  }

  void strictUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("{\"a\":1}") << true << "{\"a\":1}";
    QTest::newRow("japanese") << QByteArray("\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9") << true
                              << QString::fromUtf8("カメラ");
    // QString::fromUtf8 would drop the mark, so the expected text is put together by hand: U+FEFF,
    // then x.
    QTest::newRow("byte order mark kept")
        << QByteArray("\xef\xbb\xbfx") << true << QString(QChar(0xfeff)) + QLatin1Char('x');
    QTest::newRow("empty") << QByteArray() << true << "";
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << false << "";
    // The byte e3 announces three bytes, but only two are there.
    QTest::newRow("truncated sequence") << QByteArray("ab\xe3\x82") << false << "";
    // Decoded loosely, c0 af gives 0x2f, the slash, which has to be written as one byte.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << "";
    // These three bytes work out to U+D800, half of a surrogate pair and no character by itself.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << "";
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << false << "";
  }

  void strictUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    if (valid) {
      QCOMPARE(decodeUtf8Strictly(bytes), text);
      // Passes by not throwing; both functions have to agree on every row.
      checkUtf8Strictly(bytes);
    } else {
      QVERIFY_THROWS_EXCEPTION(FormatException, decodeUtf8Strictly(bytes));
      QVERIFY_THROWS_EXCEPTION(FormatException, checkUtf8Strictly(bytes));
    }
  }

  // A reply of some megabytes must not become a document of gigabytes: the values are counted.
  // Waiting synchronously gives the value, or the exception the task ended with, whether it
  // failed before its first wait or after it; it never hangs on a failure.
  void synchronousWaitReturnsOrRethrows() {
    const auto later = []() -> QCoro::Task<int> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      co_return 7;
    };
    QCOMPARE(sync_wait::run(later()), 7);
    // The flag is taken by value, so the coroutine keeps its own copy across the wait. The
    // co_await makes this a coroutine even when it is skipped, so an early throw is stored in the
    // task instead of leaving the call.
    const auto failingAt = [](bool early) -> QCoro::Task<int> {
      if (!early) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      }
      throw RangeException(QStringLiteral("too long"));
    };
    for (const bool early : {true, false}) {
      QString caught;
      try {
        sync_wait::run(failingAt(early));
      } catch (const RangeException& failure) {
        caught = failure.toString();
      }
      // Had nothing been thrown, the text would still be empty and the comparison would fail.
      QCOMPARE(caught, QStringLiteral("RangeException: too long"));
    }
  }

  void jsonValuesAreBounded() {
    // A count of 3 gives [0,0,0].
    const auto numbers = [](qsizetype count) {
      return "[" + QByteArray("0,").repeated(count - 1) + "0]";
    };
    // The list itself counts as one value, so kMaxJsonValues - 1 numbers reach the limit exactly
    // and one more exceeds it.
    QCOMPARE(parseJson(numbers(kMaxJsonValues - 1)).size(), size_t(kMaxJsonValues - 1));
    QVERIFY_THROWS_EXCEPTION(FormatException, parseJson(numbers(kMaxJsonValues)));
    // Objects and strings count like numbers; member names do not.
    QByteArray object = "{";
    // Leaves the object open after a comma, for two endings. With the object itself,
    // kMaxJsonValues - 1 values are used: "last":1 fills the limit, while {"x":1} adds two and
    // passes it by one.
    for (qsizetype i = 0; i < kMaxJsonValues - 2; ++i) {
      object += "\"m" + QByteArray::number(i) + "\":\"v\",";
    }
    QCOMPARE(parseJson(object + "\"last\":1}").size(), size_t(kMaxJsonValues - 1));
    QVERIFY_THROWS_EXCEPTION(FormatException, parseJson(object + "\"last\":{\"x\":1}}"));
  }

  // Writing, copying and comparing a document recurse once a level: the nesting is bounded, so
  // that a firmware answer of 35,000 levels (70 KB) is refused instead of overflowing the stack.
  void jsonDepthIsBounded() {
    // Alternates lists and objects: 3 levels give [{"a":[0]}]. The closing loop runs backwards so
    // that each bracket matches its opener.
    const auto nested = [](int levels) {
      QByteArray text;
      for (int i = 0; i < levels; ++i) {
        text += i % 2 ? "{\"a\":" : "[";
      }
      text += "0";
      for (int i = levels - 1; i >= 0; --i) {
        text += i % 2 ? "}" : "]";
      }
      return text;
    };
    const nlohmann::json deepest = parseJson(nested(kMaxJsonDepth));
    // dump() without arguments writes no white space, so the text must come back byte for byte.
    QCOMPARE(QByteArray::fromStdString(deepest.dump()), nested(kMaxJsonDepth));
    for (const int levels : {kMaxJsonDepth + 1, 35000}) {
      try {
        parseJson(nested(levels));
        QFAIL(qPrintable(QStringLiteral("%1 levels taken").arg(levels)));
      } catch (const FormatException& error) {
        // The number is spelled out rather than taken from kMaxJsonDepth, which ties the reported
        // limit to 512.
        QVERIFY2(error.message().contains(QStringLiteral("nested deeper than 512 levels")),
                 qPrintable(error.message()));
      }
    }
    // A level counts while it is open: two values side by side in a list, each at the cap.
    QCOMPARE(
        parseJson("[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]").size(),
        size_t(2));
  }
};

// Creates a QCoreApplication, which the timers behind QCoro::sleepFor need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestCommons)
#include "test_commons.moc"
