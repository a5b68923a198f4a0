// The rules of a batch registration's plan, without any peer: the names cameras start with, the
// marks that keep a row from starting, names and groups read from a CSV file, the report, and
// the waits a service's Retry-After asks for.
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include "models/batch_registration.h"
#include "models/cloud_cam_api_caller.h"

using Kind = batch_plan::NameProblem::Kind;

namespace {

// Address and model are the same for each row, so cases differ only in serial, name, group and
// device name.
BatchCamera row(const QString& serial, const QString& name, const QString& group = "g-1",
                const QString& deviceName = {}) {
  BatchCamera camera{
      Device(QStringLiteral("10.0.0.1"), deviceName, QStringLiteral("IPC322"), serial), name,
      group};
  return camera;
}

// S1 and S2 share g-1 while S3 is in g-2, so the same plan serves rules inside one group and
// across two.
QList<BatchCamera> plan() {
  return {row("S1", "One"), row("S2", "Two"), row("S3", "Three", "g-2")};
}
// The plan above in the form of a data column: "serial|name|group".
const QStringList planRows = {"S1|One|g-1", "S2|Two|g-1", "S3|Three|g-2"};

// A name file may give either half of a pair: "Parking" and "g-2" both lead to g-2. The report
// goes the other way, from id to name.
const QList<CameraGroup> groups = {{"g-1", "Entrance"}, {"g-2", "Parking"}};

// Problems are joined in the order found, so a test that compares this text also checks their
// order. No problems give an empty string.
QString problemsText(const QList<batch_plan::NameProblem>& problems) {
  QStringList parts;
  for (const auto& problem : problems) {
    // The value goes in last, so a percent sequence inside it can't be filled by a later arg().
    parts << QStringLiteral("%1@%2:%3").arg(int(problem.kind)).arg(problem.line).arg(problem.value);
  }
  return parts.join(u' ');
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Q_OBJECT in a .cpp file is why the .moc is included at the end.
class TestBatchPlan : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void defaultName_data() {
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    QTest::newRow("its own name") << "Cam A"
                                  << "S1"
                                  << "Cam A";
    QTest::newRow("Japanese name, blanks at its ends") << " 玄関 "
                                                       << "S1"
                                                       << "玄関";
    // The serial stands in when nothing is left of the device name after trimming, so a camera
    // starts with a usable name.
    QTest::newRow("no name: the serial number") << ""
                                                << "S1"
                                                << "S1";
    QTest::newRow("blanks only: the serial number") << "  "
                                                    << "S1"
                                                    << "S1";
  }
  void defaultName() {
    QFETCH(QString, deviceName);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    QCOMPARE(batch_plan::defaultName(Device("10.0.0.1", deviceName, "M", serial)), expected);
  }

  // Each case: the rows' names and groups, the service's cameras, the marks expected.
  void marks_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<Camera>>("cloud");
    QTest::addColumn<QList<int>>("expected");
    using M = PlanMark;
    // The enum values become int here and in marks() below, so both sides of the comparison have
    // one type.
    const auto marks = [](std::initializer_list<M> list) {
      QList<int> out;
      for (M m : list) {
        out << int(m);
      }
      return out;
    };
    QTest::newRow("all fine") << planRows << QList<Camera>{} << marks({M::none, M::none, M::none});
    // S1 and S2 are both blank in g-1, yet they are marked emptyName and not duplicateName: a
    // missing name is the reason given.
    QTest::newRow("empty and blank names")
        << QStringList{"S1||g-1", "S2|   |g-1", "S3|x|g-1"} << QList<Camera>{}
        << marks({M::emptyName, M::emptyName, M::none});
    // "door " equals "Door" once blanks and case are set aside. Both rows are marked, not just the
    // later one; S3 has the same name but in g-2.
    QTest::newRow("one name twice in a group, also by case and blanks")
        << QStringList{"S1|Door|g-1", "S2|door |g-1", "S3|Door|g-2"} << QList<Camera>{}
        << marks({M::duplicateName, M::duplicateName, M::none});
    // The service's camera has serial OTHER, so it is a different device from S2, and only name
    // and group collide.
    QTest::newRow("a name the group has on the service")
        << planRows << QList<Camera>{{"c-9", "Two", "M", "OTHER", "g-1"}}
        << marks({M::none, M::duplicateName, M::none});
    QTest::newRow("the same name in another group of the service")
        << planRows << QList<Camera>{{"c-9", "Two", "M", "OTHER", "g-2"}}
        << marks({M::none, M::none, M::none});
    // The match is by serial, since the service's name "Old" is in no row. S1 is wanted in g-1 and
    // is there already; S3 is there too, but its row asks for g-2.
    QTest::newRow("already in its group; in another group it may start")
        << planRows
        << QList<Camera>{{"c-1", "Old", "M", "S1", "g-1"}, {"c-3", "Old", "M", "S3", "g-1"}}
        << marks({M::alreadyInGroup, M::none, M::none});
    QTest::newRow("no serial number") << QStringList{"|Anonymous|g-1", "S2|Two|g-1"}
                                      << QList<Camera>{} << marks({M::noSerialNumber, M::none});
  }
  void marks() {
    QFETCH(QStringList, rows);
    QFETCH(QList<Camera>, cloud);
    QFETCH(QList<int>, expected);
    QList<BatchCamera> cameras;
    for (const QString& each : rows) {
      // split() keeps empty parts, so "S1||g-1" still gives three. A data row needs both bars,
      // because parts[2] is read without a check.
      const QStringList parts = each.split(u'|');
      cameras << row(parts[0], parts[1], parts[2]);
    }
    QList<int> got;
    for (PlanMark mark : batch_plan::marks(cameras, cloud)) {
      got << int(mark);
    }
    QCOMPARE(got, expected);
  }

  // Each case: the file's bytes, the rows after it is applied ("serial=name@group", in order),
  // and the problems (kind@line:value).
  void nameFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("problems");
    const QString unchanged = "S1=One@g-1 S2=Two@g-1 S3=Three@g-2";
    // S2 has no third field and keeps its group g-1, while S1 moves to g-2 by the name "Parking".
    QTest::newRow("BOM, header, comma, CRLF")
        << QByteArray("\xEF\xBB\xBFserial,name,group\r\nS1,Front door,Parking\r\nS2,Back\r\n")
        << "S1=Front door@g-2 S2=Back@g-1 S3=Three@g-2"
        << "";
    // Without a header the first line is already data, so S1 must not be lost as a heading.
    QTest::newRow("no BOM, no header, semicolons, a group by its id")
        << QByteArray("S1;Kasse 1;g-2\nS3;Lager\n") << "S1=Kasse 1@g-2 S2=Two@g-1 S3=Lager@g-2"
        << "";
    QTest::newRow("quotes: a separator, doubled quotes, a line break")
        << QByteArray(
               "serial,name\n\"S1\",\"Door, north\"\nS2,\"The \"\"big\"\" one\"\n"
               "S3,\"Two\nlines\"\n")
        << "S1=Door, north@g-1 S2=The \"big\" one@g-1 S3=Two\nlines@g-2"
        << "";
    // The semicolon separates throughout this file, so the bare comma in "Door, north" stays in
    // the name, and only a semicolon needs quotes.
    QTest::newRow("semicolons with commas in the names")
        << QByteArray("serial;name\nS1;Door, north\nS2;\"a;b\"\n")
        << "S1=Door, north@g-1 S2=a;b@g-1 S3=Three@g-2"
        << "";
    QTest::newRow("Japanese names, blank lines, blanks around fields")
        << QByteArray("\n S1 , 玄関 \n\n") << "S1=玄関@g-1 S2=Two@g-1 S3=Three@g-2"
        << "";
    QTest::newRow("unknown serial, repeated serial: the first line counts")
        << QByteArray("S9,Nine\nS1,First\nS1,Again\n") << "S1=First@g-1 S2=Two@g-1 S3=Three@g-2"
        << QStringLiteral("%1@1:S9 %2@3:S1")
               .arg(int(Kind::unknownSerial))
               .arg(int(Kind::repeatedSerial));
    // Both lines are reported with their names as written, and S1 and S2 keep their old names. S3
    // may take "Same" because it is in g-2.
    QTest::newRow("one name twice in a group: neither is taken")
        << QByteArray("S1,Same\nS2,same\nS3,Same\n") << "S1=One@g-1 S2=Two@g-1 S3=Same@g-2"
        << QStringLiteral("%1@1:Same %1@2:same").arg(int(Kind::duplicateName));
    // An unknown group rejects the whole line: the name "Door" isn't taken either.
    QTest::newRow("unknown group") << QByteArray("S1,Door,Roof\n") << unchanged
                                   << QStringLiteral("%1@1:Roof").arg(int(Kind::unknownGroup));
    QTest::newRow("a record without a name")
        << QByteArray("S1\n,Nameless\n") << unchanged
        << QStringLiteral("%1@1:S1 %1@2:").arg(int(Kind::missingName));
    QTest::newRow("not UTF-8: nothing taken") << QByteArray("S1,Caf\xE9\n") << unchanged
                                              << QStringLiteral("%1@0:").arg(int(Kind::notUtf8));
    QTest::newRow("an unclosed quote: the records before it are taken")
        << QByteArray("S1,Door\nS2,\"Open\n") << "S1=Door@g-1 S2=Two@g-1 S3=Three@g-2"
        << QStringLiteral("%1@2:").arg(int(Kind::unclosedQuote));
    // One byte over the limit is enough, and the value reported is the size.
    QTest::newRow("too large")
        << QByteArray(batch_plan::maxNameFileBytes + 1, 'a') << unchanged
        << QStringLiteral("%1@0:%2").arg(int(Kind::tooLarge)).arg(batch_plan::maxNameFileBytes + 1);
  }
  void nameFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, rows);
    QFETCH(QString, problems);
    QList<BatchCamera> cameras = plan();
    // applyNameFile changes the rows in place and returns the problems, so both results are
    // checked below.
    const auto found = batch_plan::applyNameFile(cameras, batch_plan::readNameFile(file), groups);
    QStringList got;
    for (const BatchCamera& camera : cameras) {
      got << camera.device.serialNumber + u'=' + camera.name + u'@' + camera.groupId;
    }
    QCOMPARE(got.join(u' '), rows);
    QCOMPARE(problemsText(found), problems);
  }

  // Many records are read in time linear in the file (a quadratic reader takes minutes here).
  void largeFileIsReadWhole() {
    QByteArray file;
    for (int i = 0; i < 50000; ++i) {
      file += "SER" + QByteArray::number(i) + ",\"Camera, number " + QByteArray::number(i) +
              "\",Entrance\r\n";
    }
    const batch_plan::NameFile read = batch_plan::readNameFile(file);
    QCOMPARE(read.entries.size(), 50000);
    QCOMPARE(read.entries.last().name, QStringLiteral("Camera, number 49999"));
    QCOMPARE(read.entries.last().line, 50000);
  }

  // The report: the house's CSV (BOM, CRLF), group names, and names from cameras and files that
  // would run as formulas kept as text.
  void reportCsv() {
    QList<BatchCamera> rows{row("S1", "=HYPERLINK(\"x\")"), row("S2", "Two", "g-2")};
    rows[0].state = BatchCamera::State::failed;
    const QByteArray csv = batch_plan::reportCsv(
        rows, groups, {"address", "serial", "model", "name", "group", "outcome", "reason"},
        [](const BatchCamera& c) {
          return c.state == BatchCamera::State::failed ? QStringLiteral("failed")
                                                       : QStringLiteral("waiting");
        },
        [](const BatchCamera&) { return QStringLiteral("why, then"); });
    // The byte order mark is a literal of its own, because the "add" of "address" would otherwise
    // be read as more hex digits of \xBF. The formula gets a leading apostrophe, and its quotes
    // are doubled.
    QCOMPARE(csv, QByteArray("\xEF\xBB\xBF"
                             "address,serial,model,name,group,outcome,reason\r\n"
                             "10.0.0.1,S1,IPC322,\"'=HYPERLINK(\"\"x\"\")\",Entrance,failed,"
                             "\"why, then\"\r\n"
                             "10.0.0.1,S2,IPC322,Two,Parking,waiting,\"why, then\"\r\n"));
  }

  void retryAfter_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");  // -1: none
    QTest::newRow("seconds") << QByteArray("5") << 5;
    QTest::newRow("blanks around") << QByteArray(" 7 ") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("an hour: capped") << QByteArray("3600") << 120;
    // Twenty digits overflow a 64-bit integer, and still must give the cap of 120, not "none".
    QTest::newRow("more digits than any wait: capped") << QByteArray("99999999999999999999") << 120;
    QTest::newRow("an HTTP date 30 s on") << QByteArray("Sat, 02 Jan 2027 10:00:30 GMT") << 30;
    // A date in the past means no wait left, 0, whereas the negative number below is no valid
    // value and gives none.
    QTest::newRow("an HTTP date gone by") << QByteArray("Sat, 02 Jan 2027 09:00:00 GMT") << 0;
    QTest::newRow("negative") << QByteArray("-3") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("nonsense") << QByteArray("soon") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
  }
  void retryAfter() {
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    // A fixed time in UTC keeps the date rows independent of the machine's clock and zone:
    // 10:00:30 less 10:00:00 is 30.
    const QDateTime now(QDate(2027, 1, 2), QTime(10, 0), Qt::UTC);
    const auto wait = CloudCamApiCaller::retryAfterOf(value, now);
    QCOMPARE(wait ? int(wait->count()) : -1, seconds);
  }
};

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "test_batch_plan.moc"
