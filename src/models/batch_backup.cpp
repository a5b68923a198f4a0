/*
 * Shares a list of cameras among a few coroutines. Each worker takes the next index from next_,
 * asks that camera's agent through a client in its own slot, records the outcome and goes on until
 * the list is used up. The last worker to end sends finished(); after cancel() that signal has
 * already been sent and the workers leave silently.
 */
#include "models/batch_backup.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include "models/agent_state.h"
#include "models/detached.h"
#include "models/local_files.h"
#include "models/tesmo_api_caller.h"

namespace {
Q_LOGGING_CATEGORY(lc, "batch_backup")

QString safeName(const QString& serialNumber) {
  // "AB/12" becomes "AB_12", an empty serial number becomes "_" and ".." becomes "_..".
  QString name;
  name.reserve(serialNumber.size());
  for (const QChar character : serialNumber) {
    const bool kept = (character >= u'a' && character <= u'z') ||
                      (character >= u'A' && character <= u'Z') ||
                      (character >= u'0' && character <= u'9') || character == u'-' ||
                      character == u'_' || character == u'.';
    name += kept ? character : QChar(u'_');
  }
  // "." and ".." (and names of dots only) are folders, not files.
  if (name.isEmpty() || name.count(u'.') == name.size()) {
    name.prepend(u'_');
  }
  return name;
}
// One line for the summary: the failure's own message, without causes and stack traces.
QString reasonOf(const Exception& failure) {
  if (const auto* io = dynamic_cast<const IOException*>(&failure)) {
    return io->message();
  }
  if (const auto* low = dynamic_cast<const LowLevelException*>(&failure)) {
    return low->message();
  }
  // Other exceptions offer only their full text here, so its first line has to serve.
  return failure.toString().section(QLatin1Char('\n'), 0, 0);
}
}  // namespace

QStringList BatchBackup::fileNames(const QList<Device>& devices) {
  QStringList names;
  QSet<QString> taken;
  for (const Device& device : devices) {
    const QString base = safeName(device.serialNumber);
    QString name = base + QStringLiteral(".ini");
    // Serial numbers "A1", "a1" and "A1" give "A1.ini", "a1_2.ini" and "A1_3.ini": the third finds
    // both "a1.ini" and "a1_2.ini" taken.
    for (int suffix = 2; taken.contains(name.toLower()); ++suffix) {
      name = base + QLatin1Char('_') + QString::number(suffix) + QStringLiteral(".ini");
    }
    taken.insert(name.toLower());  // one file on case-insensitive file systems too
    names.append(name);
  }
  return names;
}

BatchBackup::BatchBackup(QList<Device> devices, QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  const QStringList names = fileNames(devices);
  for (qsizetype index = 0; index < devices.size(); ++index) {
    outcomes_.append({devices[index], names[index], Outcome::Kind::pending, {}});
  }
}

BatchBackup::~BatchBackup() = default;

void BatchBackup::start() {
  // Set in full before the first worker starts, because each ending worker counts it down and the
  // one that reaches 0 sends finished(). Ten cameras give four workers, two cameras give two.
  workers_ = static_cast<int>(std::min<qsizetype>(parallelAgents, outcomes_.size()));
  if (workers_ == 0) {
    Q_EMIT finished();
    return;
  }
  for (int slot = 0; slot < workers_; ++slot) {
    startDetached(this, work(slot));
  }
}

void BatchBackup::cancel() {
  // Before start() and after the last worker has ended the count is 0, so a late cancel() does not
  // send finished() a second time.
  if (cancelled_ || workers_ == 0) {
    return;
  }
  // Set before the clients are dropped, so that a worker resumed by that finds the flag and leaves
  // its outcome alone.
  cancelled_ = true;
  // The waits in flight end on a later turn with ClientClosed, which unwinds their workers.
  for (auto& agent : agents_) {
    agent.reset();
  }
  Q_EMIT finished();
}

int BatchBackup::count(Outcome::Kind kind) const {
  return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(),
                                        [kind](const Outcome& o) { return o.kind == kind; }));
}

QCoro::Task<> BatchBackup::work(int slot) {
  QPointer<BatchBackup> self(this);
  while (!cancelled_ && next_ < outcomes_.size()) {
    // The index is taken and moved on before the first wait, so no two workers get the same
    // camera.
    const qsizetype index = next_++;
    agents_[slot] = std::make_unique<TesmoApiCaller>(outcomes_[index].device.ipAddress);
    // Stays this way when backUp() throws, since the assignment below is then never reached.
    Outcome::Kind kind = Outcome::Kind::failed;
    QString reason;
    try {
      kind = co_await backUp(*agents_[slot], outcomes_[index]);
    } catch (const Exception& failure) {
      reason = reasonOf(failure);
      qCInfo(lc).noquote() << outcomes_[index].device.ipAddress + QStringLiteral(": ") +
                                  failure.toString();
    }
    if (!self || cancelled_) {
      co_return;
    }
    agents_[slot].reset();
    outcomes_[index].kind = kind;
    outcomes_[index].reason = reason;
    Q_EMIT progressed();
  }
  // The count goes down only in a run that was not cancelled, as cancel() has sent finished()
  // itself.
  if (self && !cancelled_ && --workers_ == 0) {
    Q_EMIT finished();
  }
}

QCoro::Task<BatchBackup::Outcome::Kind> BatchBackup::backUp(TesmoApiCaller& agent,
                                                            const Outcome& outcome) {
  // A fresh state starts as not registered, so a client status other than 1 or 3 leads to a
  // skipped camera.
  AgentState state;
  state.take(co_await agent.getServerInfo());
  if (!state.registered) {
    co_return Outcome::Kind::skipped;
  }
  const QByteArray file = co_await agent.getConfig();
  if (file.isEmpty()) {
    // An empty body is no registration file: saving it would pass for a backup.
    throw FormatException(QStringLiteral("The agent sent an empty registration file."));
  }
  writeBytes(QDir(folder_).filePath(outcome.fileName), file);
  co_return Outcome::Kind::saved;
}
