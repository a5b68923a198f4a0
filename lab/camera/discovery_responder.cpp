#include "discovery_responder.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>
#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "discovery_responder")

const QString kDiscoveryNamespace =
    QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString kNetworkWsdl = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
const QString kScopeBase = QStringLiteral("onvif://www.onvif.org");

QString xmlEscaped(const QString& text) {
  return text.toHtmlEscaped();
}

QString percentEscaped(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
}  // namespace

DiscoveryResponder::DiscoveryResponder(std::vector<Camera*> cameras, quint16 port, int maxDelayMs,
                                       QObject* parent)
    : QObject(parent), cameras_(std::move(cameras)), port_(port), maxDelayMs_(maxDelayMs) {}

std::optional<QString> DiscoveryResponder::start(bool broadcast) {
  const auto bindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
  for (Camera* camera : cameras_) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(camera->settings().address, port_, bindMode)) {
      return QStringLiteral("discovery of %1 cannot bind UDP port %2: %3")
          .arg(camera->settings().address.toString())
          .arg(port_)
          .arg(socket->errorString());
    }
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this, [this, raw, camera] { receive(raw, camera); });
    cameraSockets_[camera] = raw;
    sockets_.push_back(std::move(socket));
  }
  if (broadcast) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Broadcast, port_, bindMode)) {
      return QStringLiteral("cannot bind 255.255.255.255:%1 for broadcast probes: %2")
          .arg(port_)
          .arg(socket->errorString());
    }
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this, [this, raw] { receive(raw, nullptr); });
    sockets_.push_back(std::move(socket));
  }
  return std::nullopt;
}

void DiscoveryResponder::receive(QUdpSocket* socket, Camera* camera) {
  while (socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    const auto probe = parseProbe(datagram.data());
    if (camera) {
      handle(*camera, datagram, probe, false);
      continue;
    }
    // A broadcast: every camera on the interface it arrived on hears it. A site holds thousands
    // of cameras on one bridge, so the interface's addresses are looked up once, not per camera.
    for (Camera* candidate : camerasOn(static_cast<int>(datagram.interfaceIndex()))) {
      handle(*candidate, datagram, probe, true);
    }
  }
}

const std::vector<Camera*>& DiscoveryResponder::camerasOn(int interfaceIndex) {
  auto known = camerasByInterface_.find(interfaceIndex);
  if (known != camerasByInterface_.end()) {
    return known->second;
  }
  QHash<quint32, Camera*> byAddress;
  for (Camera* camera : cameras_) {
    byAddress.insert(camera->settings().address.toIPv4Address(), camera);
  }
  std::vector<Camera*> found;
  const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(interfaceIndex);
  for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
    if (Camera* camera = byAddress.value(entry.ip().toIPv4Address())) {
      found.push_back(camera);
    }
  }
  if (found.empty()) {
    static const std::vector<Camera*> none;
    return none;  // not kept: the interface may get its addresses later
  }
  return camerasByInterface_[interfaceIndex] = std::move(found);
}

void DiscoveryResponder::handle(Camera& camera, const QNetworkDatagram& datagram,
                                const std::optional<Probe>& probe, bool broadcast) {
  const QHostAddress sender = datagram.senderAddress();
  RecordedProbe record{
      QDateTime::currentDateTimeUtc(),
      sender.toString() + QLatin1Char(':') + QString::number(datagram.senderPort()),
      datagram.data(),
      probe ? probe->kind : QString(),
      false,
      broadcast};
  const CameraSettings& settings = camera.settings();
  // Answers go to the one sender only; never to a broadcast or unspecified address.
  const bool senderUsable = sender.protocol() == QAbstractSocket::IPv4Protocol &&
                            !sender.isBroadcast() && !sender.isMulticast() &&
                            sender != QHostAddress::AnyIPv4 && datagram.senderPort() > 0;
  record.answered = probe && probe->wantsVideoTransmitter && settings.discovery &&
                    settings.discoveryProbes.contains(probe->kind) && senderUsable;
  camera.probes.append(record);
  if (!record.answered) {
    qCDebug(lc).noquote() << settings.address.toString() << "datagram from" << record.peer
                          << "not answered";
    return;
  }
  // A raw answer stands in for the ProbeMatch, for clients meeting broken or hostile cameras.
  const QByteArray answer =
      settings.discoveryAnswer ? *settings.discoveryAnswer : probeMatch(settings, probe->messageId);
  const int delay = maxDelayMs_ > 0 ? QRandomGenerator::global()->bounded(maxDelayMs_ + 1) : 0;
  if (!clock_.isValid()) {
    clock_.start();
    answerTimer_.setSingleShot(true);
    answerTimer_.setTimerType(Qt::PreciseTimer);
    connect(&answerTimer_, &QTimer::timeout, this, &DiscoveryResponder::sendDueAnswers);
  }
  pending_.push(PendingAnswer{clock_.elapsed() + delay, answersQueued_++,
                              cameraSockets_.at(&camera), answer, sender,
                              static_cast<quint16>(datagram.senderPort()), record.peer,
                              settings.address.toString(), settings.discoveryFlood});
  if (pending_.top().order == answersQueued_ - 1 || !answerTimer_.isActive()) {
    answerTimer_.start(std::max<qint64>(0, pending_.top().dueMs - clock_.elapsed()));
  }
}

void DiscoveryResponder::sendDueAnswers() {
  const qint64 now = clock_.elapsed();
  while (!pending_.empty() && pending_.top().dueMs <= now) {
    const PendingAnswer& due = pending_.top();
    due.socket->writeDatagram(due.answer, due.sender, due.senderPort);
    qCInfo(lc).noquote() << due.address << "ProbeMatch sent to" << due.peer;
    if (due.copies > 1) {
      qCInfo(lc).noquote() << due.address << "floods" << due.peer << "with" << due.copies - 1
                           << "more";
      floods_.push_back(
          Flood{due.socket, due.answer, due.sender, due.senderPort, qint64(due.copies) - 1, {}});
      if (!floodTimer_.isActive()) {
        connect(&floodTimer_, &QTimer::timeout, this, &DiscoveryResponder::sendFloods,
                Qt::UniqueConnection);
        floodTimer_.start(0);
      }
    }
    pending_.pop();
  }
  if (!pending_.empty()) {
    answerTimer_.start(std::max<qint64>(0, pending_.top().dueMs - now));
  }
}

void DiscoveryResponder::sendFloods() {
  // Some hundreds a turn; a full send buffer waits for the next turn, a send that keeps failing
  // for seconds (nobody there any more) ends its flood.
  for (int sent = 0; sent < 512 && !floods_.empty(); ++sent) {
    Flood& flood = floods_.front();
    if (flood.socket->writeDatagram(flood.answer, flood.sender, flood.senderPort) < 0) {
      if (!flood.stalled.isValid()) {
        flood.stalled.start();
      } else if (flood.stalled.hasExpired(2000)) {
        floods_.pop_front();
      }
      break;
    }
    flood.stalled.invalidate();
    if (--flood.left == 0) {
      floods_.pop_front();
    }
  }
  if (floods_.empty()) {
    floodTimer_.stop();
  }
}

std::optional<DiscoveryResponder::Probe> DiscoveryResponder::parseProbe(
    const QByteArray& datagram) {
  QXmlStreamReader xml(datagram);
  std::map<QString, QString> prefixes;  // all declarations seen; probes are small and flat
  Probe probe;
  bool inBody = false;
  bool inProbe = false;
  bool typesSeen = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) {
      if (xml.isEndElement() && xml.name() == QLatin1String("Body")) {
        inBody = false;
      }
      continue;
    }
    for (const QXmlStreamNamespaceDeclaration& declaration : xml.namespaceDeclarations()) {
      prefixes[declaration.prefix().toString()] = declaration.namespaceUri().toString();
    }
    const auto name = xml.name();
    if (name == QLatin1String("MessageID") && !inBody) {
      probe.messageId = xml.readElementText().trimmed();
    } else if (name == QLatin1String("Body")) {
      inBody = true;
    } else if (inBody && !inProbe && xml.namespaceUri() == kDiscoveryNamespace &&
               (name == QLatin1String("Probe") || name == QLatin1String("UniviewProbe"))) {
      inProbe = true;
      probe.kind = name.toString();
    } else if (inProbe && name == QLatin1String("Types")) {
      typesSeen = true;
      const QString types = xml.readElementText();
      for (const QString& type : types.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = type.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : type.left(colon);
        const QString local = colon < 0 ? type : type.mid(colon + 1);
        const auto uri = prefixes.find(prefix);
        if (local.trimmed() == QLatin1String("NetworkVideoTransmitter") && uri != prefixes.end() &&
            uri->second == kNetworkWsdl) {
          probe.wantsVideoTransmitter = true;
        }
      }
    }
  }
  if (xml.hasError() || !inProbe) {
    return std::nullopt;
  }
  if (!typesSeen) {
    probe.wantsVideoTransmitter = true;  // a probe without types asks every device
  }
  return probe;
}

QByteArray DiscoveryResponder::probeMatch(const CameraSettings& camera, const QString& relatesTo) {
  const bool vivotek = camera.vendor == QLatin1String("Vivotek");
  const QString endpoint =
      QUuid::createUuidV5(
          QUuid(), QStringLiteral("elvaro-lab-camera/") + camera.serial + camera.address.toString())
          .toString(QUuid::WithoutBraces);
  QString namespaces = QStringLiteral(
      " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
      " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
      " xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
      " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
      " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"");
  if (camera.discoveryExtraNamespaces) {
    namespaces += QStringLiteral(
        " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
        " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\""
        " xmlns:c14n=\"http://www.w3.org/2001/10/xml-exc-c14n#\""
        " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-wssecurity-utility-1.0.xsd\""
        " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""
        " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-wssecurity-secext-1.0.xsd\""
        " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
        " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
        " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""
        " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
        " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\"");
  }
  // Each scope ends in a blank before its line break, as the cameras write them; the serial
  // scope comes last, so it ends at the closing tag.
  QStringList scopes{
      kScopeBase + QStringLiteral("/type/video_encoder"),
      kScopeBase + QStringLiteral("/type/audio_encoder"),
      kScopeBase + QStringLiteral("/type/ptz"),
      kScopeBase + QStringLiteral("/location/country/japan"),
      kScopeBase + QStringLiteral("/name/") + percentEscaped(camera.name),
      kScopeBase + QStringLiteral("/hardware/") + percentEscaped(camera.model),
      kScopeBase + QStringLiteral("/Profile/Streaming"),
  };
  if (vivotek) {
    scopes << kScopeBase + QStringLiteral("/MAC/") + camera.mac;
  }
  if (camera.discoverySerial) {
    scopes << kScopeBase + QStringLiteral("/serial/") + xmlEscaped(camera.serial);
  }
  const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString xml =
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
      QStringLiteral("<SOAP-ENV:Envelope") + namespaces + QStringLiteral(">") +
      QStringLiteral("<SOAP-ENV:Header>") + QStringLiteral("<wsa:MessageID>urn:uuid:") + messageId +
      QStringLiteral("</wsa:MessageID>") + QStringLiteral("<wsa:RelatesTo>") +
      xmlEscaped(relatesTo) + QStringLiteral("</wsa:RelatesTo>") +
      QStringLiteral(
          "<wsa:To SOAP-ENV:mustUnderstand=\"true\">"
          "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
          "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
          "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
          "<wsdd:AppSequence InstanceId=\"1\" MessageNumber=\"1\"></wsdd:AppSequence>"
          "</SOAP-ENV:Header>") +
      QStringLiteral("<SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch>") +
      QStringLiteral("<wsa:EndpointReference><wsa:Address>urn:uuid:") + endpoint +
      QStringLiteral("</wsa:Address></wsa:EndpointReference>") +
      QStringLiteral("<wsdd:Types>dn:NetworkVideoTransmitter tds:Device</wsdd:Types>") +
      QStringLiteral("<wsdd:Scopes>") + scopes.join(QStringLiteral(" \n")) +
      QStringLiteral("</wsdd:Scopes>") + QStringLiteral("<wsdd:XAddrs>http://") +
      camera.address.toString() + QStringLiteral("/onvif/device_service</wsdd:XAddrs>") +
      QStringLiteral("<wsdd:MetadataVersion>1</wsdd:MetadataVersion>") +
      QStringLiteral("</wsdd:ProbeMatch></wsdd:ProbeMatches></SOAP-ENV:Body>") +
      QStringLiteral("</SOAP-ENV:Envelope>");
  return xml.toUtf8();
}
