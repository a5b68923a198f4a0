#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "models/commons.h"

class QUdpSocket;

// One discovery run: WS-Discovery probes broadcast from every local IPv4 address, and every answer
// that names a serial number turned into a Device. The owner starts it once with execute(), reads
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

  // Lists the addresses, binds one socket per address and sends the two probes from each.
  // Completes once the last probe is handed to the socket layer; answers keep arriving after.
  // Throws SocketException when a socket cannot be bound (sockets bound before keep listening).
  QCoro::Task<> execute();
  // Closes every socket: no answer is taken after this.
  void endReceivingResponses();

  // The devices found so far, in the order of their first answer. Only ever grows.
  const QList<Device>& devices() const { return devices_; }
  // The sockets bound, in the order of the addresses.
  QList<QUdpSocket*> sockets() const;

  // Reads an answer (one character per byte) by the ONVIF scopes of its first Scopes element.
  static Answer parseAnswer(const QString& text);
  // The standard probe, or with `vendorProbe` the vendor's, carrying `uuid` as its message id.
  static QByteArray probeMessage(const QString& uuid, bool vendorProbe);
  // Size asked for each socket's receive buffer: room for a burst of a thousand answers.
  static constexpr int receiveBufferSize = 4 * 1024 * 1024;

 private:
  QStringList ipAddresses() const;
  void beginReceivingResponses(const QStringList& addresses);
  void sendRequests();
  void receive(QUdpSocket* socket);
  void addDiscoveredDevice(const QString& address, const QString& text);

  std::optional<QStringList> addresses_;
  std::vector<std::unique_ptr<QUdpSocket>> sockets_;
  QList<Device> devices_;
  QSet<QString> knownAddresses_;
  QSet<QString> refusedAddresses_;  // each logged once, so a flood of answers logs one line
};
