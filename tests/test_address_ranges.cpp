// The address ranges the user gives discovery: every form that reads, every way a text fails, the
// sizes at the limits, and the list kept in the settings.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "models/address_ranges.h"

// Registers the enum with QMetaType, through which addColumn and QFETCH pass their values.
Q_DECLARE_METATYPE(AddressRangeError)

class TestAddressRanges : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // QTest runs this once, before the other test functions.
  void initTestCase() {
    // The settings land in a folder of this test, never in the user's.
    QVERIFY(config_.isValid());
    // Has to come before the first QSettings of the process, which derives the user's settings
    // folder from this variable.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }

  // `first` and `last` are the ends the parsed range must have; `size` counts both of them.
  void valid_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<qint64>("size");
    // A prefix leaves out the network and broadcast addresses: 256 - 2 = 254.
    QTest::newRow("/24") << "10.0.1.0/24"
                         << "10.0.1.1"
                         << "10.0.1.254" << qint64(254);
    QTest::newRow("/22: 1,022 hosts") << "10.1.4.0/22"
                                      << "10.1.4.1"
                                      << "10.1.7.254" << qint64(1022);
    // 4096 addresses less two; the /19 among the refused rows is the next size up.
    QTest::newRow("/20 is the largest allowed") << "172.16.0.0/20"
                                                << "172.16.0.1"
                                                << "172.16.15.254" << qint64(4094);
    // The bits of 77 are masked off, so the whole /24 is meant and not a range starting there.
    QTest::newRow("host bits after the prefix") << "10.0.1.77/24"
                                                << "10.0.1.1"
                                                << "10.0.1.254" << qint64(254);
    // The block is .4 to .7; without its two ends .5 and .6 remain.
    QTest::newRow("/30") << "10.0.0.4/30"
                         << "10.0.0.5"
                         << "10.0.0.6" << qint64(2);
    // A /31 has no network or broadcast address. Leaving out two here would leave nothing.
    QTest::newRow("/31 whole") << "10.0.0.4/31"
                               << "10.0.0.4"
                               << "10.0.0.5" << qint64(2);
    QTest::newRow("/32 whole") << "10.0.0.9/32"
                               << "10.0.0.9"
                               << "10.0.0.9" << qint64(1);
    // A dash range keeps both ends: 200 - 10 + 1 = 191.
    QTest::newRow("dash range") << "10.0.1.10-10.0.1.200"
                                << "10.0.1.10"
                                << "10.0.1.200" << qint64(191);
    QTest::newRow("blanks around the dash") << "10.0.1.10 -  10.0.1.200"
                                            << "10.0.1.10"
                                            << "10.0.1.200" << qint64(191);
    // Six addresses from .250 to .255 and six from .0 to .5. The range is counted as numbers, not
    // octet by octet.
    QTest::newRow("dash range across octets") << "10.0.0.250-10.0.1.5"
                                              << "10.0.0.250"
                                              << "10.0.1.5" << qint64(12);
    // 16 * 256 = 4096, with .0 and .255 included because no prefix is involved. One address more
    // is refused as too large.
    QTest::newRow("4,096 addresses exactly") << "10.0.0.0-10.0.15.255"
                                             << "10.0.0.0"
                                             << "10.0.15.255" << qint64(4096);
    QTest::newRow("one address") << "10.0.1.5"
                                 << "10.0.1.5"
                                 << "10.0.1.5" << qint64(1);
    QTest::newRow("blanks around a prefix") << " 10.0.1.5/32 "
                                            << "10.0.1.5"
                                            << "10.0.1.5" << qint64(1);
    QTest::newRow("blanks around the text") << "  192.168.0.1\t"
                                            << "192.168.0.1"
                                            << "192.168.0.1" << qint64(1);
    QTest::newRow("just after 0.0.0.0/8") << "1.0.0.0-1.0.0.1"
                                          << "1.0.0.0"
                                          << "1.0.0.1" << qint64(2);
    QTest::newRow("up to multicast") << "223.255.255.254-223.255.255.255"
                                     << "223.255.255.254"
                                     << "223.255.255.255" << qint64(2);
    QTest::newRow("after multicast, short of the top") << "240.0.0.0-240.0.0.1"
                                                       << "240.0.0.0"
                                                       << "240.0.0.1" << qint64(2);
  }

  void valid() {
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(qint64, size);
    const auto parsed = parseAddressRange(text);
    // QVERIFY leaves the function when it fails, so std::get is not reached with the wrong
    // alternative.
    QVERIFY(std::holds_alternative<AddressRange>(parsed));
    const AddressRange range = std::get<AddressRange>(parsed);
    QCOMPARE(addressText(range.first), first);
    QCOMPARE(addressText(range.last), last);
    QCOMPARE(range.size(), size);
    // Walking the range visits each address once, in order, and stops at its end.
    qint64 count = 0;
    quint32 previous = 0;
    for (const quint32 address : range) {
      // The first address has no predecessor to compare with, hence the test for count 0.
      QVERIFY(count == 0 || address == previous + 1);
      // Iterating and indexing must agree at each position.
      QCOMPARE(address, range.at(count));
      previous = address;
      ++count;
    }
    QCOMPARE(count, size);
    // Together with the count this shows that the walk reached the last address and went no
    // further.
    QCOMPARE(previous, range.last);
  }

  void refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<AddressRangeError>("error");
    const auto notIPv4 = AddressRangeError::notIPv4;
    // Near misses of the valid forms, all with the same error. Some would pass a lenient number
    // parser: leading zeros, a plus sign, hexadecimal, and full-width digits, which Unicode also
    // classes as digits.
    for (const char* text : {"",
                             " ",
                             "camera.local",
                             "localhost",
                             "::1",
                             "fe80::1/64",
                             "10.1",
                             "10.0.1",
                             "10.0.1.5.6",
                             "10.0.1.256",
                             "10.0.1.1000",
                             "256.0.0.1",
                             "10.0.1.05",
                             "010.0.1.5",
                             "10.0.1.-5",
                             "+10.0.1.5",
                             "10.0..5",
                             "10.0.1.5.",
                             ".10.0.1.5",
                             "0x0a.0.1.5",
                             "10.0.1.0/33",
                             "10.0.1.0/",
                             "10.0.1.0/024",
                             "10.0.1.0/2x",
                             "10.0.1.0/24/24",
                             "10.0.1.0/-1",
                             "10.0.1.5-",
                             "-10.0.1.5",
                             "10.0.1.5-10.0.1",
                             "10.0.1.5--10.0.1.6",
                             "10.0.1.5-10.0.1.6-10.0.1.7",
                             "10.0.1.0/24-10.0.2.0",
                             "10.0.1.5 junk",
                             "x10.0.1.5",
                             "10.0.1.5;rm",
                             "10.0.1.5\n10.0.1.6",
                             "１０.0.1.5",
                             "10.0.1.5 10.0.1.6",
                             "10.0.1.5 / 32",
                             "10.0.1.0 /24",
                             "10.0.1.0/ 24",
                             "10.0.1.5/32-10.0.1.6"}) {
      // The text doubles as the row's name. Quotes make the empty and blank rows visible, and the
      // line break is escaped in the name only, not in the data.
      QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(
          QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\\n")))))
          << QString::fromUtf8(text) << notIPv4;
    }
    QTest::newRow("reversed") << "10.0.1.200-10.0.1.10" << AddressRangeError::reversed;
    // The last octet rises from 0 to 255, but the third falls from 2 to 1: the addresses must be
    // compared whole.
    QTest::newRow("reversed across octets") << "10.0.2.0-10.0.1.255" << AddressRangeError::reversed;
    // 8192 addresses, or 8190 hosts, are well over the limit of 4096.
    QTest::newRow("/19") << "10.0.0.0/19" << AddressRangeError::tooLarge;
    QTest::newRow("/0") << "0.0.0.0/0" << AddressRangeError::tooLarge;
    QTest::newRow("4,097 addresses") << "10.0.0.0-10.0.16.0" << AddressRangeError::tooLarge;
    QTest::newRow("the whole space") << "0.0.0.0-255.255.255.255" << AddressRangeError::tooLarge;
    // Addresses that name no single host: a probe there reaches a group, a subnet or nobody.
    const auto unspecified = AddressRangeError::unspecified;
    const auto multicast = AddressRangeError::multicast;
    const auto broadcast = AddressRangeError::broadcast;
    QTest::newRow("0.0.0.0") << "0.0.0.0" << unspecified;
    QTest::newRow("0.0.0.0/32") << "0.0.0.0/32" << unspecified;
    QTest::newRow("into 0.0.0.0/8") << "0.255.255.250-1.0.0.5" << unspecified;
    QTest::newRow("224.0.0.1") << "224.0.0.1" << multicast;
    QTest::newRow("SSDP's group") << "239.255.255.250" << multicast;
    QTest::newRow("a block of multicast") << "224.0.0.0/24" << multicast;
    QTest::newRow("into multicast") << "223.255.255.250-224.0.0.2" << multicast;
    QTest::newRow("255.255.255.255") << "255.255.255.255" << broadcast;
    QTest::newRow("up to 255.255.255.255") << "255.255.255.254-255.255.255.255" << broadcast;
  }

  // Compares the exact error, so these rows also fix which reason is given when several apply.
  void refused() {
    QFETCH(QString, text);
    QFETCH(AddressRangeError, error);
    const auto parsed = parseAddressRange(text);
    QVERIFY(std::holds_alternative<AddressRangeError>(parsed));
    QCOMPARE(std::get<AddressRangeError>(parsed), error);
  }

  // The broadcast address of a subnet of the computer names every host on it.
  void subnetBroadcast_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the broadcast address") << "192.168.1.255" << true;
    QTest::newRow("a range up to it") << "192.168.1.200-192.168.1.255" << true;
    QTest::newRow("a range across it") << "192.168.1.250-192.168.2.5" << true;
    // The parsed range stops at 192.168.1.254.
    QTest::newRow("the /24 leaves it out") << "192.168.1.0/24" << false;
    QTest::newRow("a .255 host of the /23") << "10.4.0.255" << false;
    QTest::newRow("the /23's broadcast") << "10.4.1.255" << true;
    QTest::newRow("the top of a /31 is a host") << "10.9.0.1" << false;
    // None of the subnets passed in contains this address, so its ending alone must not matter.
    QTest::newRow("another subnet's .255") << "172.16.0.255" << false;
  }

  void subnetBroadcast() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    const auto subnet = [](const char* first, const char* last) {
      return AddressRange{std::get<AddressRange>(parseAddressRange(QLatin1String(first))).first,
                          std::get<AddressRange>(parseAddressRange(QLatin1String(last))).first};
    };
    // A /24, a /23 and a /31.
    const QList<AddressRange> subnets{subnet("192.168.1.0", "192.168.1.255"),
                                      subnet("10.4.0.0", "10.4.1.255"),
                                      subnet("10.9.0.0", "10.9.0.1")};
    const auto parsed = parseAddressRange(text, subnets);
    if (refused) {
      QVERIFY(std::holds_alternative<AddressRangeError>(parsed));
      QCOMPARE(std::get<AddressRangeError>(parsed), AddressRangeError::broadcast);
    } else {
      QVERIFY(std::holds_alternative<AddressRange>(parsed));
    }
    // The same text is accepted when no subnets are given, so the refusal above comes from them
    // alone.
    QVERIFY(std::holds_alternative<AddressRange>(parseAddressRange(text)));  // without subnets
  }

  // A range ending at the top of the space walks to its end without wrapping to 0.0.0.0.
  void walkEndsAtTheTop() {
    // Built directly, because parseAddressRange() refuses a range that ends in 255.255.255.255.
    const AddressRange top{0xfffffffeu, 0xffffffffu};
    QList<quint32> walked;
    for (const quint32 address : top) {
      walked.append(address);
    }
    // Adding 1 to 0xffffffff gives 0 in a quint32, so a loop that runs while the address is at
    // most `last` would never end.
    QCOMPARE(walked, QList<quint32>({0xfffffffeu, 0xffffffffu}));
  }

  // What is saved comes back in its order; what no longer reads (a hand-edited file, a newer
  // program's form) is left out of the loaded list without losing the rest.
  void settings() {
    // Holds only while nothing has been saved in the test's fresh settings folder.
    QCOMPARE(loadAddressRanges(), QStringList());
    // The blanks in the second entry must survive: the text is kept as given, not rewritten from
    // the parsed range.
    const QStringList ranges{"10.1.0.0/22", "10.2.0.5 - 10.2.0.9", "10.3.0.1"};
    saveAddressRanges(ranges);
    QCOMPARE(loadAddressRanges(), ranges);
    {
      // The block ends this object's life before the next load; the QSettings destructor writes
      // out pending changes.
      QSettings settings(QStringLiteral("Elvaro"), QStringLiteral("Elvaro Assistant"));
      QCOMPARE(settings.value(QStringLiteral("discovery/unicastRanges")).toStringList(), ranges);
      // "camera.local" is no address and the /8 is far over 4096 addresses; both must disappear
      // while the other two keep their order.
      settings.setValue(QStringLiteral("discovery/unicastRanges"),
                        QStringList{"10.1.0.0/22", "camera.local", "10.0.0.0/8", "10.3.0.1"});
    }
    QCOMPARE(loadAddressRanges(), QStringList({"10.1.0.0/22", "10.3.0.1"}));
    const QList<AddressRange> loaded = toAddressRanges(loadAddressRanges());
    QCOMPARE(loaded.size(), 2);
    // The /22 starts at its first host, .1; the single address below is both first and last of its
    // range.
    QCOMPARE(addressText(loaded[0].first), QStringLiteral("10.1.0.1"));
    QCOMPARE(addressText(loaded[1].last), QStringLiteral("10.3.0.1"));
    // Saving replaces the whole list and does not append to it.
    saveAddressRanges({"10.4.0.1"});
    QCOMPARE(loadAddressRanges(), QStringList{"10.4.0.1"});
    // An empty list must overwrite the earlier one, not leave it in place.
    saveAddressRanges({});
    QCOMPARE(loadAddressRanges(), QStringList());
  }

 private:
  // A member, so the folder exists for all the test functions and is removed with the test object.
  QTemporaryDir config_;
};

// Creates a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestAddressRanges)
#include "test_address_ranges.moc"
