#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"

class LocalDeviceConnector;
class TesmoApiCaller;

// One camera of a batch registration: what it is to be registered as, and how far it got.
struct BatchCamera {
  enum class State {
    waiting,            // not started (yet)
    sending,            // its password checked, its registration asked for, its agent told
    confirming,         // sent; waiting for the project's cameras to show it
    registered,         // seen in its group
    alreadyRegistered,  // in its group before the batch started it
    setAside,           // the camera refused the batch's admin password: it needs its own
    failed,
  };
  // Why a camera did not end registered; the wizard words it.
  enum class Reason {
    none,
    agentSilent,          // its agent did not answer (or not properly)
    passwordRefused,      // the camera refused the admin password
    firmwareUnreachable,  // the admin password could not be checked
    serviceRefused,       // the service refused the registration
    serviceBusy,          // the service stayed busy after every retry
    sendingFailed,        // the agent could not be given the registration
    notConfirmed,         // not in its group within the confirmation limit
    camerasUnreadable,    // the project's cameras could not be read before the start
  };

  BatchCamera(Device device, QString name, QString groupId)
      : device(std::move(device)), name(std::move(name)), groupId(std::move(groupId)) {}

  Device device;
  QString name;
  QString groupId;
  // The admin password given for this camera alone (after the batch's one was refused).
  QString ownPassword;

  State state = State::waiting;
  Reason reason = Reason::none;
  // The failure behind the reason, in the words of the program's exceptions (one line).
  QString detail;

  // Whether the agent has been read, and whether it needs the admin credentials.
  bool agentRead = false;
  bool adminPasswordNeeded = false;
};

// The marks that keep a row of the plan from starting.
enum class PlanMark {
  none,
  emptyName,
  duplicateName,   // another row, or another camera of the group on the service, has it
  alreadyInGroup,  // a camera with its serial number is in its target group
  noSerialNumber,  // nothing to confirm the registration by
};

namespace batch_plan {

// The name a camera starts with: its own (as discovery decoded it), else its serial number.
QString defaultName(const Device& device);

// The mark of each row, in order. Names are compared without blanks at their ends and without
// regard to case ("Door 1" and "door 1 " would be taken for one camera), within the target group.
QList<PlanMark> marks(const QList<BatchCamera>& rows, const QList<Camera>& cloudCameras);

// One line of a names file: serial number, name, and the group when the file has that column.
struct NameEntry {
  QString serialNumber;
  QString name;
  std::optional<QString> group;
  int line = 0;  // the record's first line in the file, from 1
};

// A problem of the file, with the line it is on (0: the whole file).
struct NameProblem {
  enum class Kind {
    notUtf8,
    tooLarge,
    unclosedQuote,
    missingName,     // a record with fewer than two fields, or an empty serial number
    unknownSerial,   // no camera of the plan has it
    repeatedSerial,  // listed again: the first line counts
    unknownGroup,    // no group of the project has this name or id
    duplicateName,   // two cameras of the file get one name in one group
  };
  Kind kind;
  int line = 0;
  QString value;  // the serial number, group or name concerned
};

struct NameFile {
  QList<NameEntry> entries;
  QList<NameProblem> problems;
};

// What a file may hold: far more than any site (a record a camera), far less than memory.
constexpr qsizetype maxNameFileBytes = 4 * 1024 * 1024;
constexpr qsizetype maxNameFileRecords = 100000;

// Reads `serial,name[,group]` records: UTF-8 with or without a byte order mark, fields split by
// commas or semicolons (whichever the first record has more of outside quotes), quoted fields
// with doubled quotes and line breaks, CRLF or LF, blank lines skipped, and a first record that
// names the columns ("serial", "serial number", "serial_number") taken for a header. Linear in
// the file's size. A file that is not UTF-8 or is too large yields no entry and its problem.
NameFile readNameFile(const QByteArray& bytes);

// Fills name and group of the rows whose serial number the file lists (a group by its name or
// its id; a row keeps its group when the file gives none) and returns the problems met: those of
// the file, serial numbers no row has, groups the project lacks, names the file gives twice in
// one group. The rows are changed only by entries without a problem.
QList<NameProblem> applyNameFile(QList<BatchCamera>& rows, const NameFile& file,
                                 const QList<CameraGroup>& groups);

// The report as a CSV document (the house's CSV form): one record a camera with its address,
// serial number, model, name, group, outcome and reason. `outcome` and `reason` word a row.
QByteArray reportCsv(const QList<BatchCamera>& rows, const QList<CameraGroup>& groups,
                     const QStringList& header,
                     const std::function<QString(const BatchCamera&)>& outcome,
                     const std::function<QString(const BatchCamera&)>& reason);

}  // namespace batch_plan

// Registers many cameras into one project, each through the requests of the single camera's
// registration (the service starts it; the agent gets the admin credentials where it needs them,
// then the connection information), at most parallelCameras sending at once. Every camera sent
// waits for one shared reading of the project's cameras every readingPeriod, however many wait;
// one not in its group within confirmationLimit (and after as many readings as that limit holds)
// fails with that reason. A busy service (429, 503) is asked again after its Retry-After, at most
// busyRetries times.
//
// Nothing is registered twice: each run first reads the project's cameras and starts only the
// rows not in their target group yet. cancel() starts nothing new; what is in flight ends as it
// would, and finished() follows once nothing is in flight. Destroying the batch ends its agents'
// and cameras' requests; the cloud client (which outlives it) is only read after checking that
// the batch still exists.
class BatchRegistration : public QObject {
  Q_OBJECT

 public:
  static constexpr int parallelCameras = 8;
  static constexpr std::chrono::milliseconds readingPeriod{2000};
  static constexpr std::chrono::milliseconds confirmationLimit{30000};
  static constexpr int confirmationReadings = 15;
  static constexpr int busyRetries = 3;
  // The wait before a retry when a busy service names none.
  static constexpr std::chrono::milliseconds defaultRetryWait{2000};

  BatchRegistration(CloudCamApiCaller& caller, QString projectId, QList<BatchCamera> cameras,
                    QObject* parent = nullptr);
  ~BatchRegistration() override;

  const QList<BatchCamera>& cameras() const { return cameras_; }
  // Gives the camera of the row its own admin password (a camera set aside for refusing the
  // batch's one); it is tried at the next run.
  void setOwnPassword(int row, const QString& password);

  // Reads the agents not read yet, parallelCameras at once: whether each needs the admin
  // credentials. An agent that does not answer fails its row. agentsRead() follows (on a later
  // turn of the event loop at the earliest) when all are read.
  void readAgents();
  // Whether some camera that can still start needs the admin password.
  bool passwordNeeded() const;

  // Starts a run over the rows waiting, with the batch's admin password.
  void start(QString adminPassword);
  // Puts the failed rows, and the rows set aside that have a password of their own now, back to
  // waiting and starts a run.
  void retryFailed();
  void cancel();

  bool running() const { return running_; }
  bool cancelled() const { return cancelled_; }
  int count(BatchCamera::State state) const;
  // How many readings of the project's cameras the confirmations took, over every run.
  int readings() const { return readings_; }
  // The most rows sending at once, over every run.
  int peakSending() const { return peakSending_; }

 Q_SIGNALS:
  // A row changed.
  void changed(int row);
  // A run ended: nothing is in flight and nothing waits for confirmation.
  void finished();
  void agentsRead();

 private:
  QCoro::Task<> run();
  QCoro::Task<> worker();
  QCoro::Task<> readAgentsWorker();
  QCoro::Task<bool> readAgent(int row);
  QCoro::Task<> registerCamera(int row);
  QCoro::Task<QString> requestRegistration(int row);
  QCoro::Task<> confirmations();
  void set(int row, BatchCamera::State state,
           BatchCamera::Reason reason = BatchCamera::Reason::none, QString detail = {});
  void endIfIdle();

  CloudCamApiCaller& caller_;
  const QString projectId_;
  QList<BatchCamera> cameras_;
  QString adminPassword_;

  QList<int> queue_;      // rows of this run not started yet
  QList<int> readQueue_;  // agents not read yet
  int readers_ = 0;
  int workers_ = 0;
  int sending_ = 0;
  int peakSending_ = 0;
  bool running_ = false;
  bool cancelled_ = false;
  bool polling_ = false;
  int readings_ = 0;

  struct Confirming {
    QElapsedTimer since;
    int readings = 0;
  };
  std::map<int, Confirming> confirming_;
  std::map<int, std::unique_ptr<TesmoApiCaller>> agents_;
  std::map<int, std::unique_ptr<LocalDeviceConnector>> connectors_;
};
