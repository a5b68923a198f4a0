#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "models/address_ranges.h"
#include "models/commons.h"

class QTimer;
class QUdpSocket;

// One discovery run: WS-Discovery probes broadcast from every local IPv4 address, then sent one by
// one to the addresses of the unicast ranges (cameras behind a router never hear a broadcast), and
// every answer that names a serial number turned into a Device. The owner starts it once with
// execute(), reads
// `devices()` while answers arrive and ends it with endReceivingResponses(); the sockets also
// close themselves 20 seconds (scaled) after they began listening.
class DeviceDiscoverer : public QObject {
  Q_OBJECT

 public:
  static constexpr quint16 localPort = 3705;
  static constexpr quint16 probePort = 3702;

  // What one answer says about its camera. Empty serial number: the answer names none.
  struct Answer {
    QString name;
    QString modelName;
    QString serialNumber;
    QString vendor;
    // Why the answer must not be listed although it may name a serial number (not XML, a value
    // too long or with control characters); empty when nothing is wrong with it.
    QString refusal;
  };

  // The longest serial number, name or model name an answer may carry.
  static constexpr qsizetype maxValueLength = 256;

  // With `addresses` the run uses exactly these local IPv4 addresses instead of those of every
  // interface; so does ELVARO_DISCOVERY_ADDRESSES (comma-separated, empty: none) when it is set.
  // Tests use either to keep their broadcasts inside the namespaces of the lab site.
  explicit DeviceDiscoverer(std::optional<QStringList> addresses = std::nullopt,
                            QObject* parent = nullptr);
  ~DeviceDiscoverer() override;

  // Addresses that each run also probes by unicast, both probes to each, after the broadcast;
  // set before execute(). Overlapping ranges are probed once; past maxUnicastAddresses in all the
  // rest is left out (with a warning), so that no list makes a run flood the network.
  void setUnicastRanges(const QList<AddressRange>& ranges);
  static constexpr qint64 maxUnicastAddresses = 16384;
  // How many addresses the ranges set hold, overlaps counted once, after the cap.
  qint64 unicastAddressCount() const { return unicastTotal_; }
  // The unicast probes are spread over this much of a run (scaled), in bursts of at most
  // maxUnicastBurst addresses: half of the Local tab's five seconds, so that the last cameras
  // still have time to answer.
  static constexpr std::chrono::milliseconds unicastSweepDuration{2500};
  static constexpr int maxUnicastBurst = 64;

  // Lists the addresses, binds one socket per address and broadcasts the two probes from each.
  // Completes once the last broadcast probe is handed to the socket layer; answers keep arriving
  // after, and the unicast probes follow, paced by a timer.
  // Throws SocketException when a socket cannot be bound (sockets bound before keep listening,
  // nothing is sent).
  QCoro::Task<> execute();
  // Closes every socket and stops the unicast probes: no answer is taken after this.
  void endReceivingResponses();
  // Unicast probes handed to the socket layer so far (two per address), and those refused by it.
  qint64 unicastProbesSent() const { return unicastSent_; }
  qint64 unicastProbesFailed() const { return unicastFailed_; }
  // True while unicast probes remain to be sent.
  bool sweeping() const;
  // Datagrams taken from the sockets so far, and the answers among them that were read (an
  // address already listed or refused is not read again).
  qint64 datagramsReceived() const { return datagramsReceived_; }
  qint64 answersRead() const { return answersRead_; }
  // What the sockets' readers take in one turn of the event loop at most, so that a flood of
  // datagrams leaves the loop its other work (the run's own end among it).
  static constexpr int maxDatagramsPerTurn = 64;
  static constexpr std::chrono::milliseconds maxReadingPerTurn{10};

  // The devices found so far, in the order of their first answer. Only ever grows.
  const QList<Device>& devices() const { return devices_; }
  // The sockets bound, in the order of the addresses.
  QList<QUdpSocket*> sockets() const;

  // The text of an answer's bytes: UTF-8, or one character per byte when they are not UTF-8.
  static QString answerText(const QByteArray& datagram);
  // Reads an answer by the ONVIF scopes of its first Scopes element. The name and the model name
  // come percent-decoded (percentDecoded); the log keeps them as sent.
  static Answer parseAnswer(const QString& text);
  // A scope value with its percent-escapes decoded as UTF-8. An escape that is not part of a
  // well-formed UTF-8 character, or that stands for a control character or a line or paragraph
  // separator, stays as it was sent, and
  // so does a "%" that is not followed by two hexadecimal digits.
  static QString percentDecoded(const QString& value);
  // The standard probe, or with `vendorProbe` the vendor's, carrying `uuid` as its message id.
  static QByteArray probeMessage(const QString& uuid, bool vendorProbe);

  // Asks the camera at `address` (a camera's address, see parseCameraAddress) alone who it is, for
  // a camera entered by its address: both probes by unicast as to an address of a range, no
  // broadcast, from a port of its own on whichever local address the system routes to the camera (a
  // fixed port would be shared with a running discovery, or with another program asking a camera,
  // and either could take the answer). The camera as its answer describes it, or nothing when no
  // answer naming a serial number came from that address within identificationTimeout (scaled) or
  // no socket could be had.
  static QCoro::Task<std::optional<Device>> identify(QString address);
  static constexpr std::chrono::milliseconds identificationTimeout{2000};
  // Size asked for each socket's receive buffer: room for a burst of a thousand answers.
  static constexpr int receiveBufferSize = 4 * 1024 * 1024;

 Q_SIGNALS:
  // A device was appended to devices().
  void deviceFound(const Device& device);

 private:
  QStringList ipAddresses() const;
  void beginReceivingResponses(const QStringList& addresses);
  void sendRequests();
  void startSweep();
  void sweepTick();
  void stopSweep();
  QUdpSocket* socketFor(quint32 target, qsizetype& index) const;
  void receive(QUdpSocket* socket);
  void addDiscoveredDevice(const QString& address, const QString& text);

  std::optional<QStringList> addresses_;
  quint16 port_ = localPort;
  bool broadcast_ = true;  // false: the unicast probes only
  std::vector<std::unique_ptr<QUdpSocket>> sockets_;
  // Per socket: its message id, and its subnet (mask 0: unknown).
  QStringList messageIds_;
  struct Subnet {
    quint32 network = 0;
    quint32 mask = 0;
  };
  std::vector<Subnet> subnets_;

  QList<AddressRange> unicastRanges_;
  qint64 unicastTotal_ = 0;
  std::unique_ptr<QTimer> sweepTimer_;
  QElapsedTimer sweepClock_;
  qsizetype sweepRange_ = 0;  // where the sweep stands: range, and address within it
  qint64 sweepOffset_ = 0;
  qint64 sweepDone_ = 0;  // addresses dealt with
  qint64 unicastSent_ = 0;
  qint64 unicastFailed_ = 0;

  QList<Device> devices_;
  QSet<QString> knownAddresses_;
  // Addresses whose answers are not read again: refused (logged once), or without a serial number
  // more often than they can have been probed.
  QSet<QString> refusedAddresses_;
  QHash<QString, int> answersWithoutSerial_;
  qint64 datagramsReceived_ = 0;
  qint64 answersRead_ = 0;
};
