#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>

#include "agent_cipher.h"
#include "camera.h"

class QTcpSocket;

// The agent of one camera: hand-written HTTP/1.1 on one TCP port of the camera's address, one
// request per connection, the reply ended by closing the connection.
class AgentServer : public QObject {
  Q_OBJECT
 public:
  // Called when the agent received connection information; the lab decides whether the
  // registration completes at once or only once the simulated cloud has accepted it.
  using ConnectionInfoHandler = std::function<void(Camera&, const QString&)>;

  AgentServer(Camera& camera, const AgentCipher& cipher, quint16 port,
              ConnectionInfoHandler onConnectionInfo, QObject* parent = nullptr);

  // Listens, or stops listening while the camera's fault is "refuse". Returns an error text.
  std::optional<QString> updateListening();
  quint16 port() const { return port_; }

  // Requests larger than this are answered 413 and not kept whole.
  static constexpr qsizetype kMaxRequestSize = qsizetype(64) * 1024 * 1024;

 private:
  void accept();

  Camera& camera_;
  const AgentCipher& cipher_;
  quint16 port_;
  ConnectionInfoHandler onConnectionInfo_;
  QTcpServer server_;
};
