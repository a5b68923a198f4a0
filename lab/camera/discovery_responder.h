#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "camera.h"

class QNetworkDatagram;

// WS-Discovery for the cameras of the lab: answers the probes for network video transmitters
// with a ProbeMatch, unicast to the sender, after a random delay. Never sends a broadcast.
class DiscoveryResponder : public QObject {
  Q_OBJECT
 public:
  DiscoveryResponder(std::vector<Camera*> cameras, quint16 port, int maxDelayMs,
                     QObject* parent = nullptr);

  // Binds one socket per camera address; with `broadcast` also one on 255.255.255.255 that
  // answers for the cameras whose address sits on the interface the probe came in on (only
  // for network namespaces of our own). Returns an error text.
  std::optional<QString> start(bool broadcast);

  // What a probe asks for, or nothing when the datagram is not a probe.
  struct Probe {
    QString kind;  // "Probe" or "UniviewProbe"
    QString messageId;
    bool wantsVideoTransmitter = false;
  };
  static std::optional<Probe> parseProbe(const QByteArray& datagram);
  static QByteArray probeMatch(const CameraSettings& camera, const QString& relatesTo);

 private:
  void receive(QUdpSocket* socket, Camera* camera);
  void handle(Camera& camera, const QNetworkDatagram& datagram, const std::optional<Probe>& probe,
              bool broadcast);
  // The cameras whose addresses sit on an interface; the interfaces are fixed while it runs.
  const std::vector<Camera*>& camerasOn(int interfaceIndex);
  void sendDueAnswers();

  // Answers waiting for their delay, soonest first. One timer for all of them: a site of
  // thousands of cameras has tens of thousands of answers pending at once, and a timer each
  // made every new one cost as much as all pending (Qt keeps its timers in a sorted list).
  struct PendingAnswer {
    qint64 dueMs = 0;
    quint64 order = 0;  // equal delays go out in the order they were asked for
    QUdpSocket* socket = nullptr;
    QByteArray answer;
    QHostAddress sender;
    quint16 senderPort = 0;
    QString peer;
    QString address;
    int copies = 1;
    bool operator>(const PendingAnswer& other) const {
      return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
    }
  };
  std::priority_queue<PendingAnswer, std::vector<PendingAnswer>, std::greater<>> pending_;
  // Answers still to be sent again (discoveryFlood), as fast as the socket takes them.
  struct Flood {
    QUdpSocket* socket = nullptr;
    QByteArray answer;
    QHostAddress sender;
    quint16 senderPort = 0;
    qint64 left = 0;
    QElapsedTimer stalled;  // since the socket last refused a datagram, while it refuses them
  };
  std::deque<Flood> floods_;
  QTimer floodTimer_;
  void sendFloods();
  quint64 answersQueued_ = 0;
  QElapsedTimer clock_;
  QTimer answerTimer_;

  std::vector<Camera*> cameras_;
  quint16 port_;
  int maxDelayMs_;
  std::vector<std::unique_ptr<QUdpSocket>> sockets_;
  std::map<Camera*, QUdpSocket*> cameraSockets_;
  std::map<int, std::vector<Camera*>> camerasByInterface_;
};
