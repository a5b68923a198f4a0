#include "models/batch_registration.h"

#include <qcoro/qcorotimer.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>

#include "models/agent_state.h"
#include "models/csv.h"
#include "models/delays.h"
#include "models/detached.h"
#include "models/local_device_connector.h"
#include "models/pause.h"
#include "models/tesmo_api_caller.h"

namespace {
Q_LOGGING_CATEGORY(lc, "batch_registration")

using State = BatchCamera::State;
using Reason = BatchCamera::Reason;

// One line for a row: the failure's own message, without causes and stack traces.
QString lineOf(const Exception& failure) {
  QString text;
  if (const auto* io = dynamic_cast<const IOException*>(&failure)) {
    text = io->message();
    if (io->causeException()) {
      text += QStringLiteral(" (") + lineOf(*io->causeException()) + u')';
    }
  } else if (const auto* low = dynamic_cast<const LowLevelException*>(&failure)) {
    text = low->message();
  } else {
    text = failure.toString();
  }
  return text.section(u'\n', 0, 0).left(300);
}

QString nameKey(const QString& name) {
  return name.trimmed().toCaseFolded();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The plan

namespace batch_plan {

QString defaultName(const Device& device) {
  // Discovery keeps the name as the camera's scope writes it, percent-escaped ("Cam%20A"): the
  // name a person reads is the decoded one, unless the escapes do not make UTF-8 text.
  QString own = device.name;
  if (own.contains(u'%')) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArray::fromPercentEncoding(own.toUtf8()));
    if (!decoder.hasError()) {
      own = decoded;
    }
  }
  own = own.trimmed();
  return own.isEmpty() ? device.serialNumber : own;
}

QList<PlanMark> marks(const QList<BatchCamera>& rows, const QList<Camera>& cloudCameras) {
  // Names per group: how many rows give each, and the service's cameras (but the row's own).
  QHash<QString, int> rowNames;
  for (const BatchCamera& row : rows) {
    if (!row.name.trimmed().isEmpty()) {
      ++rowNames[row.groupId + u'\n' + nameKey(row.name)];
    }
  }
  QHash<QString, QSet<QString>> cloudNames;  // group + name -> serial numbers
  QSet<QString> inGroup;                     // group + serial number
  for (const Camera& camera : cloudCameras) {
    cloudNames[camera.cameraGroup + u'\n' + nameKey(camera.name)].insert(camera.serialNumber);
    inGroup.insert(camera.cameraGroup + u'\n' + camera.serialNumber);
  }
  QList<PlanMark> result;
  result.reserve(rows.size());
  for (const BatchCamera& row : rows) {
    const QString key = row.groupId + u'\n' + nameKey(row.name);
    if (row.device.serialNumber.isEmpty()) {
      result.append(PlanMark::noSerialNumber);
    } else if (inGroup.contains(row.groupId + u'\n' + row.device.serialNumber)) {
      result.append(PlanMark::alreadyInGroup);
    } else if (row.name.trimmed().isEmpty()) {
      // A name of blanks only is no name a person would look a camera up by.
      result.append(PlanMark::emptyName);
    } else if (rowNames.value(key) > 1 ||
               (cloudNames.contains(key) && !(cloudNames[key].size() == 1 &&
                                              cloudNames[key].contains(row.device.serialNumber)))) {
      result.append(PlanMark::duplicateName);
    } else {
      result.append(PlanMark::none);
    }
  }
  return result;
}

namespace {

// The records of a CSV text, split by `separator`; linear: every character is looked at once.
struct Records {
  QList<QStringList> records;
  QList<int> lines;  // the first line of each record
  bool unclosedQuote = false;
  int unclosedLine = 0;
  bool tooMany = false;
};

Records splitRecords(const QString& text, QChar separator) {
  Records out;
  QStringList record;
  QString field;
  bool quoted = false;      // inside a quoted field
  bool wasQuoted = false;   // the field began with a quote
  bool recordOpen = false;  // something of the record has been read
  int line = 1;
  int recordLine = 1;
  const auto endField = [&] {
    record.append(wasQuoted ? field : field.trimmed());
    field.clear();
    wasQuoted = false;
  };
  const auto endRecord = [&] {
    endField();
    // A blank line is no record.
    const bool blank = record.size() == 1 && record.front().isEmpty();
    if (!blank) {
      if (out.records.size() >= maxNameFileRecords) {
        out.tooMany = true;
      } else {
        out.records.append(record);
        out.lines.append(recordLine);
      }
    }
    record.clear();
    recordOpen = false;
  };
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size && !out.tooMany; ++i) {
    const QChar c = text[i];
    if (!recordOpen) {
      recordOpen = true;
      recordLine = line;
    }
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < size && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == u'\n') {
          ++line;
        }
        field += c;
      }
      continue;
    }
    if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
      field.clear();
      quoted = true;
      wasQuoted = true;
    } else if (c == separator) {
      endField();
    } else if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') {
      // CRLF: the LF ends the record.
    } else if (c == u'\n' || c == u'\r') {
      ++line;
      endRecord();
    } else if (!wasQuoted) {
      field += c;
    }
    // Text after a closing quote and before the separator is dropped, as spreadsheets do.
  }
  if (quoted) {
    out.unclosedQuote = true;
    out.unclosedLine = recordLine;
  } else if (recordOpen && !out.tooMany) {
    endRecord();
  }
  return out;
}

// The separator of the file: the one the first record holds more of outside quotes.
QChar separatorOf(const QString& text) {
  int commas = 0;
  int semicolons = 0;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && (c == u'\n' || c == u'\r')) {
      break;
    } else if (!quoted && c == u',') {
      ++commas;
    } else if (!quoted && c == u';') {
      ++semicolons;
    }
  }
  return semicolons > commas ? QChar(u';') : QChar(u',');
}

bool isHeader(const QStringList& record) {
  const QString first = record.value(0).trimmed().toCaseFolded();
  return first == QLatin1String("serial") || first == QLatin1String("serial number") ||
         first == QLatin1String("serial_number") || first == QLatin1String("serialnumber") ||
         first == QStringLiteral("シリアルナンバー");
}

}  // namespace

NameFile readNameFile(const QByteArray& bytes) {
  NameFile file;
  if (bytes.size() > maxNameFileBytes) {
    file.problems.append({NameProblem::Kind::tooLarge, 0, QString::number(bytes.size())});
    return file;
  }
  QByteArray body = bytes;
  if (body.startsWith("\xEF\xBB\xBF")) {
    body.remove(0, 3);
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(body);
  if (decoder.hasError()) {
    file.problems.append({NameProblem::Kind::notUtf8, 0, {}});
    return file;
  }
  const Records records = splitRecords(text, separatorOf(text));
  if (records.tooMany) {
    file.problems.append(
        {NameProblem::Kind::tooLarge, 0, QString::number(maxNameFileRecords) + QLatin1String("+")});
    return file;
  }
  for (qsizetype index = 0; index < records.records.size(); ++index) {
    const QStringList& record = records.records[index];
    const int line = records.lines[index];
    if (index == 0 && isHeader(record)) {
      continue;
    }
    if (record.size() < 2 || record[0].isEmpty()) {
      file.problems.append({NameProblem::Kind::missingName, line, record.value(0)});
      continue;
    }
    NameEntry entry{record[0], record[1], std::nullopt, line};
    if (record.size() >= 3 && !record[2].trimmed().isEmpty()) {
      entry.group = record[2].trimmed();
    }
    file.entries.append(entry);
  }
  if (records.unclosedQuote) {
    file.problems.append({NameProblem::Kind::unclosedQuote, records.unclosedLine, {}});
  }
  return file;
}

QList<NameProblem> applyNameFile(QList<BatchCamera>& rows, const NameFile& file,
                                 const QList<CameraGroup>& groups) {
  QList<NameProblem> problems = file.problems;
  QHash<QString, qsizetype> rowOf;
  for (qsizetype index = 0; index < rows.size(); ++index) {
    if (!rows[index].device.serialNumber.isEmpty()) {
      rowOf.insert(rows[index].device.serialNumber, index);
    }
  }
  // A group by its id first, then by its name (the service's names need not be unique: the
  // first in its order).
  const auto groupOf = [&](const QString& given) -> std::optional<QString> {
    for (const CameraGroup& group : groups) {
      if (group.id == given) {
        return group.id;
      }
    }
    for (const CameraGroup& group : groups) {
      if (group.name.trimmed().toCaseFolded() == given.toCaseFolded()) {
        return group.id;
      }
    }
    return std::nullopt;
  };
  struct Change {
    qsizetype row;
    QString name;
    QString group;
    int line;
  };
  QList<Change> changes;
  QSet<QString> seen;
  for (const NameEntry& entry : file.entries) {
    const QString serial = entry.serialNumber.trimmed();
    if (seen.contains(serial)) {
      problems.append({NameProblem::Kind::repeatedSerial, entry.line, serial});
      continue;
    }
    seen.insert(serial);
    const auto row = rowOf.constFind(serial);
    if (row == rowOf.constEnd()) {
      problems.append({NameProblem::Kind::unknownSerial, entry.line, serial});
      continue;
    }
    QString group = rows[*row].groupId;
    if (entry.group) {
      const std::optional<QString> found = groupOf(*entry.group);
      if (!found) {
        problems.append({NameProblem::Kind::unknownGroup, entry.line, *entry.group});
        continue;
      }
      group = *found;
    }
    changes.append({*row, entry.name, group, entry.line});
  }
  // Two lines of the file that give one name in one group: neither is taken.
  QHash<QString, int> names;
  for (const Change& change : changes) {
    ++names[change.group + u'\n' + nameKey(change.name)];
  }
  for (const Change& change : changes) {
    if (!change.name.trimmed().isEmpty() &&
        names.value(change.group + u'\n' + nameKey(change.name)) > 1) {
      problems.append({NameProblem::Kind::duplicateName, change.line, change.name});
      continue;
    }
    rows[change.row].name = change.name;
    rows[change.row].groupId = change.group;
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const NameProblem& a, const NameProblem& b) { return a.line < b.line; });
  return problems;
}

QByteArray reportCsv(const QList<BatchCamera>& rows, const QList<CameraGroup>& groups,
                     const QStringList& header,
                     const std::function<QString(const BatchCamera&)>& outcome,
                     const std::function<QString(const BatchCamera&)>& reason) {
  QList<QStringList> records{header};
  for (const BatchCamera& row : rows) {
    QString group = row.groupId;
    for (const CameraGroup& each : groups) {
      if (each.id == row.groupId) {
        group = each.name;
        break;
      }
    }
    records.append({row.device.ipAddress, row.device.serialNumber, row.device.modelName, row.name,
                    group, outcome(row), reason(row)});
  }
  return csvDocument(records);
}

}  // namespace batch_plan

// ---------------------------------------------------------------------------------------------
// The run

BatchRegistration::BatchRegistration(CloudCamApiCaller& caller, QString projectId,
                                     QList<BatchCamera> cameras, QObject* parent)
    : QObject(parent),
      caller_(caller),
      projectId_(std::move(projectId)),
      cameras_(std::move(cameras)) {}

BatchRegistration::~BatchRegistration() = default;

void BatchRegistration::setOwnPassword(int row, const QString& password) {
  if (row >= 0 && row < cameras_.size()) {
    cameras_[row].ownPassword = password;
    Q_EMIT changed(row);
  }
}

int BatchRegistration::count(State state) const {
  return static_cast<int>(
      std::count_if(cameras_.begin(), cameras_.end(),
                    [state](const BatchCamera& c) { return c.state == state; }));
}

bool BatchRegistration::passwordNeeded() const {
  return std::any_of(cameras_.begin(), cameras_.end(), [](const BatchCamera& camera) {
    return camera.adminPasswordNeeded && camera.state == State::waiting;
  });
}

void BatchRegistration::set(int row, State state, Reason reason, QString detail) {
  BatchCamera& camera = cameras_[row];
  camera.state = state;
  camera.reason = reason;
  camera.detail = std::move(detail);
  Q_EMIT changed(row);
}

QCoro::Task<bool> BatchRegistration::readAgent(int row) {
  QPointer<BatchRegistration> self(this);
  const QString address = cameras_[row].device.ipAddress;
  agents_[row] = std::make_unique<TesmoApiCaller>(address);
  TesmoApiCaller& agent = *agents_[row];
  try {
    const ServerInfo info = co_await agent.getServerInfo();
    if (!self) {
      co_return false;
    }
    AgentState state;
    state.take(info);
    agents_.erase(row);
    cameras_[row].agentRead = true;
    cameras_[row].adminPasswordNeeded = state.adminPasswordNeeded();
    Q_EMIT changed(row);
    co_return true;
  } catch (const Exception& failure) {
    qCInfo(lc).noquote() << address + QStringLiteral(": ServerInfo: ") + failure.toString();
    if (!self) {
      co_return false;
    }
    agents_.erase(row);
    set(row, State::failed, Reason::agentSilent, lineOf(failure));
    co_return false;
  }
}

QCoro::Task<> BatchRegistration::readAgentsWorker() {
  QPointer<BatchRegistration> self(this);
  while (self && !readQueue_.isEmpty()) {
    const int row = readQueue_.takeFirst();
    co_await readAgent(row);
  }
  if (self && --readers_ == 0) {
    Q_EMIT agentsRead();
  }
}

void BatchRegistration::readAgents() {
  // One reading of the agents at a time, and none while a run asks them itself.
  if (readers_ > 0 || running_) {
    return;
  }
  readQueue_.clear();
  for (int row = 0; row < cameras_.size(); ++row) {
    if (cameras_[row].state == State::waiting && !cameras_[row].agentRead) {
      readQueue_.append(row);
    }
  }
  readers_ = static_cast<int>(std::min<qsizetype>(parallelCameras, readQueue_.size()));
  if (readers_ == 0) {
    // Queued, so that the caller has connected to the signal whatever the order.
    QMetaObject::invokeMethod(this, &BatchRegistration::agentsRead, Qt::QueuedConnection);
    return;
  }
  for (int slot = 0; slot < readers_; ++slot) {
    startDetached(this, readAgentsWorker());
  }
}

void BatchRegistration::start(QString adminPassword) {
  if (running_ || readers_ > 0) {
    return;
  }
  adminPassword_ = std::move(adminPassword);
  running_ = true;
  cancelled_ = false;
  startDetached(this, run(), [this](const Exception& failure) {
    // Nothing of ours throws out of a run; should anything, the run ends with it reported.
    qCCritical(lc).noquote() << QStringLiteral("run: ") + failure.toString();
    running_ = false;
    Q_EMIT finished();
  });
}

void BatchRegistration::retryFailed() {
  if (running_) {
    return;
  }
  for (int row = 0; row < cameras_.size(); ++row) {
    const BatchCamera& camera = cameras_[row];
    const bool again = camera.state == State::failed ||
                       (camera.state == State::setAside && !camera.ownPassword.isEmpty());
    if (again) {
      // An agent that failed to answer is asked again.
      if (camera.reason == Reason::agentSilent) {
        cameras_[row].agentRead = false;
      }
      set(row, State::waiting);
    }
  }
  start(adminPassword_);
}

void BatchRegistration::cancel() {
  if (!running_ || cancelled_) {
    return;
  }
  cancelled_ = true;
  queue_.clear();
  endIfIdle();
}

QCoro::Task<> BatchRegistration::run() {
  QPointer<BatchRegistration> self(this);
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  // The pre-check of every row: what is in its group already is not started again.
  QList<Camera> cloud;
  std::optional<QString> unreadable;
  for (int attempt = 0;; ++attempt) {
    std::chrono::milliseconds wait{};
    try {
      cloud = co_await caller.getCamerasChecked(projectId);
      if (!self) {
        co_return;
      }
      break;
    } catch (const ServiceStatusException& busy) {
      if (!self) {
        co_return;
      }
      if (!busy.busy() || attempt >= busyRetries) {
        unreadable = lineOf(busy);
        break;
      }
      wait = busy.retryAfter()
                 ? std::chrono::duration_cast<std::chrono::milliseconds>(*busy.retryAfter())
                 : defaultRetryWait;
    } catch (const Exception& failure) {
      if (!self) {
        co_return;
      }
      unreadable = lineOf(failure);
      break;
    }
    co_await preciseSleep(delays::scaled(wait));
    if (!self) {
      co_return;
    }
  }
  QSet<QString> inGroup;
  for (const Camera& camera : std::as_const(cloud)) {
    inGroup.insert(camera.cameraGroup + u'\n' + camera.serialNumber);
  }
  queue_.clear();
  for (int row = 0; row < cameras_.size(); ++row) {
    const BatchCamera& camera = cameras_[row];
    if (camera.state != State::waiting) {
      continue;
    }
    if (unreadable) {
      // Without the list nothing tells what is registered already: nothing starts.
      set(row, State::failed, Reason::camerasUnreadable, *unreadable);
    } else if (inGroup.contains(camera.groupId + u'\n' + camera.device.serialNumber)) {
      qCInfo(lc).noquote() << QStringLiteral("serialNumber: ") + camera.device.serialNumber +
                                  QStringLiteral(" already in cameraGroup: ") + camera.groupId;
      set(row, State::alreadyRegistered);
    } else if (!cancelled_) {
      queue_.append(row);
    }
  }
  const int workers = static_cast<int>(std::min<qsizetype>(parallelCameras, queue_.size()));
  workers_ = workers;
  for (int slot = 0; slot < workers; ++slot) {
    startDetached(this, worker());
  }
  endIfIdle();
}

QCoro::Task<> BatchRegistration::worker() {
  QPointer<BatchRegistration> self(this);
  while (self && !cancelled_ && !queue_.isEmpty()) {
    const int row = queue_.takeFirst();
    ++sending_;
    peakSending_ = std::max(peakSending_, sending_);
    co_await registerCamera(row);
    if (!self) {
      co_return;
    }
    --sending_;
    agents_.erase(row);
    connectors_.erase(row);
  }
  if (self) {
    --workers_;
    endIfIdle();
  }
}

QCoro::Task<> BatchRegistration::registerCamera(int row) {
  QPointer<BatchRegistration> self(this);
  set(row, State::sending);
  if (!cameras_[row].agentRead) {
    const bool read = co_await readAgent(row);
    if (!self || !read) {
      co_return;
    }
  }
  const BatchCamera camera = cameras_[row];
  const QString adminUser = DeviceSpecification::fromVendor(camera.device.vendor).adminUserName;
  const QString password = camera.ownPassword.isEmpty() ? adminPassword_ : camera.ownPassword;

  // The admin password, checked on the camera before anything is asked of the service.
  if (camera.adminPasswordNeeded) {
    connectors_[row] = LocalDeviceConnector::forCamera(
        camera.device.vendor, camera.device.ipAddress, adminUser, password);
    LocalDeviceConnector& connector = *connectors_[row];
    bool accepted = false;
    try {
      accepted = co_await connector.logIn();
    } catch (const AuthenticationException& refusal) {
      // The camera refusing the credentials answers with an authentication error.
      qCInfo(lc).noquote() << camera.device.ipAddress + QStringLiteral(": logIn: ") +
                                  refusal.toString();
      accepted = false;
    } catch (const Exception& failure) {
      qCInfo(lc).noquote() << camera.device.ipAddress + QStringLiteral(": logIn: ") +
                                  failure.toString();
      if (self) {
        set(row, State::failed, Reason::firmwareUnreachable, lineOf(failure));
      }
      co_return;
    }
    if (!self) {
      co_return;
    }
    qCInfo(lc).noquote() << camera.device.ipAddress + QStringLiteral(": result: ") +
                                (accepted ? QStringLiteral("true") : QStringLiteral("false"));
    if (!accepted) {
      set(row, State::setAside, Reason::passwordRefused);
      co_return;
    }
  }

  QString connectionInfo;
  try {
    connectionInfo = co_await requestRegistration(row);
  } catch (const ServiceStatusException& refusal) {
    if (self) {
      set(row, State::failed, refusal.busy() ? Reason::serviceBusy : Reason::serviceRefused,
          lineOf(refusal));
    }
    co_return;
  } catch (const Exception& failure) {
    if (self) {
      set(row, State::failed, Reason::serviceRefused, lineOf(failure));
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  qCInfo(lc).noquote() << camera.device.ipAddress + QStringLiteral(": _connectionInfo: ********");

  // The agent: admin credentials where it needs them, then the connection information. A
  // command the agent does not take whole fails here, not only when nothing is confirmed.
  agents_[row] = std::make_unique<TesmoApiCaller>(camera.device.ipAddress);
  TesmoApiCaller& agent = *agents_[row];
  try {
    if (camera.adminPasswordNeeded) {
      co_await agent.setLogInInfo(adminUser, password);
      if (!self) {
        co_return;
      }
    }
    co_await agent.setConnectionInfo(connectionInfo);
  } catch (const Exception& failure) {
    qCCritical(lc).noquote() << camera.device.ipAddress + QStringLiteral(": exception: ") +
                                    failure.toString();
    if (self) {
      set(row, State::failed, Reason::sendingFailed, lineOf(failure));
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  qCInfo(lc).noquote() << camera.device.ipAddress +
                              QStringLiteral(": Connection info sent. ********");
  set(row, State::confirming);
  Confirming& waiting = confirming_[row];
  waiting.since.start();
  waiting.readings = 0;
  if (!polling_) {
    polling_ = true;
    startDetached(this, confirmations());
  }
}

QCoro::Task<QString> BatchRegistration::requestRegistration(int row) {
  QPointer<BatchRegistration> self(this);
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  const QString group = cameras_[row].groupId;
  const QString name = cameras_[row].name;
  for (int attempt = 0;; ++attempt) {
    std::chrono::milliseconds wait{};
    try {
      co_return co_await caller.requestCameraRegistration(projectId, group, name);
    } catch (const ServiceStatusException& refusal) {
      if (!refusal.busy() || attempt >= busyRetries || !self) {
        throw;
      }
      wait = refusal.retryAfter()
                 ? std::chrono::duration_cast<std::chrono::milliseconds>(*refusal.retryAfter())
                 : defaultRetryWait;
      qCInfo(lc).noquote() << QStringLiteral("busy (%1), retry %2 after %3 ms")
                                  .arg(refusal.status())
                                  .arg(attempt + 1)
                                  .arg(wait.count());
    }
    co_await preciseSleep(delays::scaled(wait));
    if (!self) {
      throw ClientClosed();
    }
  }
}

QCoro::Task<> BatchRegistration::confirmations() {
  QPointer<BatchRegistration> self(this);
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  std::chrono::milliseconds extra{};
  while (!confirming_.empty()) {
    co_await preciseSleep(delays::scaled(readingPeriod + extra));
    if (!self) {
      co_return;
    }
    extra = {};
    QList<Camera> cloud;
    bool read = false;
    ++readings_;
    try {
      cloud = co_await caller.getCamerasChecked(projectId);
      read = true;
    } catch (const ServiceStatusException& refusal) {
      qCInfo(lc).noquote() << QStringLiteral("reading: ") + refusal.toString();
      if (refusal.busy() && refusal.retryAfter()) {
        // The next reading no earlier than the service asked.
        const auto asked =
            std::chrono::duration_cast<std::chrono::milliseconds>(*refusal.retryAfter());
        extra = asked > readingPeriod ? asked - readingPeriod : std::chrono::milliseconds{};
      }
    } catch (const Exception& failure) {
      // A failed reading ends no confirmation: the next one may succeed.
      qCInfo(lc).noquote() << QStringLiteral("reading: ") + failure.toString();
    }
    if (!self) {
      co_return;
    }
    QSet<QString> inGroup;
    for (const Camera& camera : std::as_const(cloud)) {
      inGroup.insert(camera.cameraGroup + u'\n' + camera.serialNumber);
    }
    const auto limit = delays::scaled(confirmationLimit);
    for (auto it = confirming_.begin(); it != confirming_.end();) {
      const int row = it->first;
      const BatchCamera& camera = cameras_[row];
      ++it->second.readings;
      if (read && inGroup.contains(camera.groupId + u'\n' + camera.device.serialNumber)) {
        set(row, State::registered);
        it = confirming_.erase(it);
      } else if (it->second.since.elapsed() >= limit.count() &&
                 it->second.readings >= confirmationReadings) {
        set(row, State::failed, Reason::notConfirmed);
        it = confirming_.erase(it);
      } else {
        ++it;
      }
    }
  }
  polling_ = false;
  endIfIdle();
}

void BatchRegistration::endIfIdle() {
  if (!running_ || workers_ > 0 || !confirming_.empty() || polling_) {
    return;
  }
  if (!cancelled_ && !queue_.isEmpty()) {
    return;
  }
  running_ = false;
  Q_EMIT finished();
}
