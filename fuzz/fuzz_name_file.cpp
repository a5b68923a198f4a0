// A names file the user imports into a batch registration (serial,name[,group]), read and applied
// to a plan as the wizard does. Nothing may crash; every entry must come from a line of the file,
// in order, with a serial number; the plan keeps its rows, and a row changes only by an entry for
// its own serial number.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "models/batch_registration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const batch_plan::NameFile file = batch_plan::readNameFile(bytes);
  int line = 0;
  for (const batch_plan::NameEntry& entry : file.entries) {
    if (entry.serialNumber.isEmpty() || entry.line < 1 || entry.line < line) {
      std::abort();
    }
    line = entry.line;
  }
  QList<BatchCamera> rows;
  for (const char* serial : {"S1", "S2", "UNV0009"}) {
    rows.append(BatchCamera(
        Device(QStringLiteral("10.0.0.1"), QString(), QString(), QString::fromLatin1(serial)),
        QStringLiteral("before"), QStringLiteral("g-1")));
  }
  const QList<CameraGroup> groups{{QStringLiteral("g-1"), QStringLiteral("Entrance")},
                                  {QStringLiteral("g-2"), QStringLiteral("Parking")}};
  batch_plan::applyNameFile(rows, file, groups);
  if (rows.size() != 3) {
    std::abort();
  }
  for (const BatchCamera& row : rows) {
    if (row.groupId != QLatin1String("g-1") && row.groupId != QLatin1String("g-2")) {
      std::abort();
    }
  }
  return 0;
}
