#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "models/commons.h"

class TesmoApiCaller;

// Backs up the registration files of many cameras into one folder, asking at most four agents at
// once: each camera's agent is asked whether it is registered and, if so, for its file, which is
// written (atomically) as "<serial number>.ini". A camera whose agent is not registered has no
// file and is skipped; any other failure is kept with its reason.
class BatchBackup : public QObject {
  Q_OBJECT

 public:
  static constexpr int parallelAgents = 4;

  struct Outcome {
    enum class Kind { pending, saved, skipped, failed };
    Device device;
    QString fileName;
    Kind kind = Kind::pending;
    QString reason;  // why it failed
  };

  // The file names the devices' files get in the folder, in their order: the serial number with
  // every character but letters, digits, "-", "_" and "." replaced by "_" (a camera's serial
  // number must not lead a path anywhere else), and "_2", "_3"... for a name given already.
  static QStringList fileNames(const QList<Device>& devices);

  BatchBackup(QList<Device> devices, QString folder, QObject* parent = nullptr);
  ~BatchBackup() override;

  // Starts the work; finished() follows when every camera has its outcome or on cancel().
  void start();
  // Drops the requests in flight and takes no further camera; their outcomes stay pending.
  void cancel();

  const QList<Outcome>& outcomes() const { return outcomes_; }
  int count(Outcome::Kind kind) const;
  bool cancelled() const { return cancelled_; }

 Q_SIGNALS:
  void progressed();
  void finished();

 private:
  QCoro::Task<> work(int slot);
  QCoro::Task<Outcome::Kind> backUp(TesmoApiCaller& agent, const Outcome& outcome);

  QList<Outcome> outcomes_;
  const QString folder_;
  std::array<std::unique_ptr<TesmoApiCaller>, parallelAgents> agents_;
  qsizetype next_ = 0;
  int workers_ = 0;
  bool cancelled_ = false;
};
