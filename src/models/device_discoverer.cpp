#include "models/device_discoverer.h"

#include <qcoro/qcorosignal.h>

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>
#include <QVariant>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <utility>

#include "models/delays.h"

namespace {
Q_LOGGING_CATEGORY(lc, "device_discoverer")

using namespace std::chrono_literals;

// A socket closes itself this long after it began listening, whatever the owner does.
constexpr auto receiveTimeout = 20s;
// The unicast probes go out every this long (scaled, at least a millisecond): 500 small bursts
// over the sweep at real speed.
constexpr auto sweepPeriod = 5ms;

// The subnet of a local address, from the interface that holds it; mask 0 when no interface does
// (an address given by hand that is not ours).
std::pair<quint32, quint32> subnetOf(const QHostAddress& address) {
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      if (entry.ip() == address && entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
        const int prefix = entry.prefixLength();
        const quint32 mask = prefix <= 0    ? 0
                             : prefix >= 32 ? ~quint32(0)
                                            : ~quint32(0) << (32 - prefix);
        return {address.toIPv4Address() & mask, mask};
      }
    }
  }
  return {0, 0};
}

const QString scopeBase = QStringLiteral("onvif://www.onvif.org");
const QString nameScope = scopeBase + QStringLiteral("/name/");
const QString hardwareScope = scopeBase + QStringLiteral("/hardware/");
const QString serialScope = scopeBase + QStringLiteral("/serial/");
const QString macScope = scopeBase + QStringLiteral("/MAC/");

// XML white space (blank, tab, line feed, carriage return) ends a scope's value.
bool isXmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

qsizetype nextXmlSpace(const QString& text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    if (isXmlSpace(text[i])) {
      return i;
    }
  }
  return -1;
}

// The value of the first `scope` in `scopes`, up to the first white space after it; "" when the
// scope is missing or it is the last one, with nothing after it.
QString valueUpToSpace(const QString& scopes, const QString& scope) {
  const qsizetype found = scopes.indexOf(scope);
  if (found < 0) {
    return {};
  }
  const qsizetype start = found + scope.size();
  const qsizetype space = nextXmlSpace(scopes, start);
  return space < 0 ? QString() : scopes.mid(start, space - start);
}

// The text of the first Scopes element of the answer, of whatever prefix or namespace, as XML
// reads it: entities resolved, comments and processing instructions left out, so a scope written
// in a comment is no scope. The rest of the answer is not read. An XML error before that element
// is whole, or a document type declaration, leaves `error` set.
QString scopesText(const QString& answer, QString& error) {
  QXmlStreamReader xml(answer);
  // Cameras write prefixes they never declare; the scopes are all that is read.
  xml.setNamespaceProcessing(false);
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD) {
      // SOAP forbids them; their entities would let a datagram of 64 KB expand to 80 million
      // characters.
      error = QStringLiteral("it declares a document type, which SOAP does not allow");
      return {};
    }
    if (token != QXmlStreamReader::StartElement) {
      continue;
    }
    const QStringView name = xml.qualifiedName();
    if (name.sliced(name.lastIndexOf(u':') + 1) != u"Scopes") {
      continue;
    }
    QString scopes = xml.readElementText(QXmlStreamReader::SkipChildElements);
    if (!xml.hasError()) {
      return scopes;
    }
  }
  if (xml.hasError()) {
    error = QStringLiteral("not well-formed XML (%1 at line %2, column %3)")
                .arg(xml.errorString())
                .arg(xml.lineNumber())
                .arg(xml.columnNumber());
  }
  return {};
}

// Why `value` may not be shown as a camera's `what`, or "" when it may.
QString refusalOf(const QString& value, const char* what) {
  if (value.size() > DeviceDiscoverer::maxValueLength) {
    return QStringLiteral("its %1 is %2 characters long")
        .arg(QLatin1String(what))
        .arg(value.size());
  }
  for (const QChar c : value) {
    if (c.category() == QChar::Other_Control) {
      return QStringLiteral("its %1 holds the control character U+%2")
          .arg(QLatin1String(what))
          .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
  }
  return {};
}

}  // namespace

DeviceDiscoverer::DeviceDiscoverer(std::optional<QStringList> addresses, QObject* parent)
    : QObject(parent), addresses_(std::move(addresses)) {
  if (!addresses_ && qEnvironmentVariableIsSet("ELVARO_DISCOVERY_ADDRESSES")) {
    addresses_ = qEnvironmentVariable("ELVARO_DISCOVERY_ADDRESSES")
                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
  }
}

DeviceDiscoverer::~DeviceDiscoverer() = default;

void DeviceDiscoverer::setUnicastRanges(const QList<AddressRange>& ranges) {
  // Sorted and merged, so that an address in two ranges is probed once.
  QList<AddressRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.first < b.first; });
  unicastRanges_.clear();
  for (const AddressRange& range : sorted) {
    if (!unicastRanges_.isEmpty() &&
        qint64(range.first) <= qint64(unicastRanges_.last().last) + 1) {
      unicastRanges_.last().last = std::max(unicastRanges_.last().last, range.last);
    } else {
      unicastRanges_.append(range);
    }
  }
  unicastTotal_ = 0;
  for (qsizetype i = 0; i < unicastRanges_.size(); ++i) {
    AddressRange& range = unicastRanges_[i];
    if (unicastTotal_ + range.size() > maxUnicastAddresses) {
      const qint64 room = maxUnicastAddresses - unicastTotal_;
      qCWarning(lc).noquote() << QStringLiteral(
                                     "Unicast discovery limited to %1 addresses: %2 and after "
                                     "left out")
                                     .arg(maxUnicastAddresses)
                                     .arg(addressText(range.at(room)));
      if (room == 0) {
        unicastRanges_.resize(i);
        break;
      }
      range.last = range.at(room - 1);
      unicastRanges_.resize(i + 1);
    }
    unicastTotal_ += range.size();
  }
}

bool DeviceDiscoverer::sweeping() const {
  return sweepTimer_ && sweepTimer_->isActive();
}

QList<QUdpSocket*> DeviceDiscoverer::sockets() const {
  QList<QUdpSocket*> result;
  for (const auto& socket : sockets_) {
    result.append(socket.get());
  }
  return result;
}

QCoro::Task<> DeviceDiscoverer::execute() {
  const QStringList addresses = ipAddresses();
  beginReceivingResponses(addresses);
  if (broadcast_) {
    sendRequests();
  } else {
    // The sweep's probes carry the socket's message id.
    messageIds_.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
  }
  startSweep();
  co_return;
}

void DeviceDiscoverer::endReceivingResponses() {
  stopSweep();
  for (const auto& socket : sockets_) {
    socket->close();
  }
}

QStringList DeviceDiscoverer::ipAddresses() const {
  if (addresses_) {
    for (const QString& address : *addresses_) {
      qCDebug(lc).noquote() << QStringLiteral("address: ") + address;
    }
    return *addresses_;
  }
  QStringList result;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    qCDebug(lc).noquote() << QStringLiteral("name: ") + interface.name();
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.isLoopback() || ip.isLinkLocal()) {
        continue;
      }
      qCDebug(lc).noquote() << QStringLiteral("address: ") + ip.toString();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol) {
        result.append(ip.toString());
      }
    }
  }
  return result;
}

void DeviceDiscoverer::beginReceivingResponses(const QStringList& addresses) {
  for (const QString& address : addresses) {
    auto socket = std::make_unique<QUdpSocket>();
    // Cameras answer on the LAN: a SOCKS proxy would carry the probes away from it, and any
    // other kind of proxy makes the bind fail.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Qt allows broadcast on every UDP socket it opens, which the probes need.
    if (!socket->bind(QHostAddress(address), port_,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
      throw SocketException(QStringLiteral("Cannot bind %1:%2 for discovery: %3")
                                .arg(address)
                                .arg(port_)
                                .arg(socket->errorString()));
    }
    // A thousand cameras answer within half a second: room for the burst, and every readyRead
    // drains the socket completely.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                            QVariant(receiveBufferSize));
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this, [this, raw] { receive(raw); });
    QTimer::singleShot(delays::scaled(receiveTimeout), raw, [raw] { raw->close(); });
    const auto [network, mask] = subnetOf(QHostAddress(address));
    subnets_.push_back({network, mask});
    sockets_.push_back(std::move(socket));
  }
}

void DeviceDiscoverer::sendRequests() {
  const QHostAddress broadcast(QHostAddress::Broadcast);
  for (const auto& socket : sockets_) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    messageIds_.append(uuid);
    for (bool vendorProbe : {false, true}) {
      if (socket->writeDatagram(probeMessage(uuid, vendorProbe), broadcast, probePort) < 0) {
        qCWarning(lc).noquote() << QStringLiteral("Probe from %1 not sent: %2")
                                       .arg(socket->localAddress().toString(),
                                            socket->errorString());
      }
    }
  }
}

void DeviceDiscoverer::startSweep() {
  if (unicastTotal_ == 0 || sockets_.empty()) {
    return;
  }
  qCInfo(lc).noquote() << QStringLiteral("Unicast discovery of %1 addresses in %2 ranges")
                              .arg(unicastTotal_)
                              .arg(unicastRanges_.size());
  sweepRange_ = 0;
  sweepOffset_ = 0;
  sweepDone_ = 0;
  sweepTimer_ = std::make_unique<QTimer>();
  sweepTimer_->setTimerType(Qt::PreciseTimer);
  sweepTimer_->setInterval(std::max(delays::scaled(sweepPeriod), std::chrono::milliseconds(1)));
  connect(sweepTimer_.get(), &QTimer::timeout, this, &DeviceDiscoverer::sweepTick);
  sweepClock_.start();
  sweepTimer_->start();
}

void DeviceDiscoverer::stopSweep() {
  if (!sweepTimer_ || !sweepTimer_->isActive()) {
    return;
  }
  sweepTimer_->stop();
  qCInfo(lc).noquote() << QStringLiteral(
                              "Unicast discovery ended: %1 of %2 addresses dealt with, %3 probes "
                              "sent, %4 not sent")
                              .arg(sweepDone_)
                              .arg(unicastTotal_)
                              .arg(unicastSent_)
                              .arg(unicastFailed_);
}

// The socket to probe `target` from. A camera answers the address it was probed from, so that
// address must be one the camera can reach: on an attached subnet, the socket of that subnet (the
// camera may know no route to our other subnets, many have no gateway set at all); behind a
// router, the first socket, whose address on the usual computer with one address is the only one,
// and which the camera reaches through its gateway like any host of our subnet.
QUdpSocket* DeviceDiscoverer::socketFor(quint32 target, qsizetype& index) const {
  for (size_t i = 0; i < sockets_.size(); ++i) {
    if (subnets_[i].mask != 0 && (target & subnets_[i].mask) == subnets_[i].network) {
      index = qsizetype(i);
      return sockets_[i].get();
    }
  }
  index = 0;
  return sockets_.front().get();
}

void DeviceDiscoverer::sweepTick() {
  // As many addresses as are due by now on an even pace, so that a late timer catches up, but
  // never more than a burst at once: the link's queues take a burst, not a flood.
  const auto duration = delays::scaled(unicastSweepDuration).count();
  const qint64 due =
      duration <= 0 ? unicastTotal_
                    : std::min(unicastTotal_,
                               (unicastTotal_ * sweepClock_.elapsed() + duration - 1) / duration);
  qint64 burst = std::min<qint64>(due - sweepDone_, maxUnicastBurst);
  while (burst > 0 && sweepRange_ < unicastRanges_.size()) {
    const AddressRange& range = unicastRanges_[sweepRange_];
    const quint32 target = range.at(sweepOffset_);
    if (++sweepOffset_ >= range.size()) {
      ++sweepRange_;
      sweepOffset_ = 0;
    }
    ++sweepDone_;
    --burst;
    const QHostAddress address(target);
    if (knownAddresses_.contains(address.toString())) {
      continue;  // it answered the broadcast already
    }
    qsizetype index = 0;
    QUdpSocket* socket = socketFor(target, index);
    const Subnet& subnet = subnets_[size_t(index)];
    if (subnet.mask != 0 && ~subnet.mask > 1 && target == (subnet.network | ~subnet.mask)) {
      continue;  // the broadcast address of our subnet: a probe there would reach every host
    }
    if (socket->state() != QAbstractSocket::BoundState) {
      stopSweep();  // closed by its own timeout: nothing more can be received
      return;
    }
    for (bool vendorProbe : {false, true}) {
      if (socket->writeDatagram(probeMessage(messageIds_[index], vendorProbe), address, probePort) <
          0) {
        // No route, a full queue, a refused address: that address is skipped, the sweep goes on.
        if (unicastFailed_ == 0) {
          qCWarning(lc).noquote() << QStringLiteral(
                                         "Unicast probe to %1 not sent: %2 (further failures "
                                         "are counted, not logged)")
                                         .arg(address.toString(), socket->errorString());
        }
        ++unicastFailed_;
      } else {
        ++unicastSent_;
      }
    }
  }
  if (sweepRange_ >= unicastRanges_.size()) {
    stopSweep();
  }
}

void DeviceDiscoverer::receive(QUdpSocket* socket) {
  // A batch a turn: the socket tells of what it still holds on the next turn of the event loop.
  // Drained whole, a flood of datagrams held the loop as long as it lasted (23 s for 180,000), the
  // run's end and the window with it.
  QElapsedTimer turn;
  turn.start();
  for (int taken = 0; taken < maxDatagramsPerTurn && socket->hasPendingDatagrams() &&
                      turn.elapsed() < maxReadingPerTurn.count();
       ++taken) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    if (!datagram.isValid()) {
      break;
    }
    ++datagramsReceived_;
    const QString address = datagram.senderAddress().toString();
    qCDebug(lc).noquote() << QStringLiteral("ipAddress: ") + address;
    // A camera answers every probe of every socket: only its first answer is read, so that a
    // burst of thousands of cameras is drained before the socket's buffer overflows; and an
    // address refused once is not read again, however often it sends.
    if (knownAddresses_.contains(address) || refusedAddresses_.contains(address)) {
      continue;
    }
    const QString text = answerText(datagram.data());
    qCDebug(lc).noquote() << QStringLiteral("data: ") + text;
    addDiscoveredDevice(address, text);
  }
}

QString DeviceDiscoverer::answerText(const QByteArray& datagram) {
  // XML is UTF-8 unless it says otherwise, and cameras write their names so ("玄関"); an answer
  // that is not UTF-8 is read a character per byte, as it always was, so that a camera writing
  // Latin-1 is still listed.
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8.decode(datagram);
  if (utf8.hasError()) {
    return QString::fromLatin1(datagram);
  }
  return text;
}

namespace {

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') {
    return c.unicode() - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c.unicode() - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c.unicode() - u'A' + 10;
  }
  return -1;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, nothing
// past U+10FFFF), or 0 when none begins there.
qsizetype utf8SequenceAt(const QByteArray& bytes, qsizetype at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  qsizetype length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    point = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    point = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    point = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) {
    return 0;
  }
  for (qsizetype i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    point = (point << 6) | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

QString DeviceDiscoverer::percentDecoded(const QString& value) {
  if (!value.contains(u'%')) {
    return value;
  }
  QString result;
  result.reserve(value.size());
  qsizetype i = 0;
  while (i < value.size()) {
    // A run of escapes is decoded together: one character may take up to four of them.
    QByteArray bytes;
    QList<qsizetype> starts;
    while (i + 2 < value.size() && value[i] == u'%' && hexValue(value[i + 1]) >= 0 &&
           hexValue(value[i + 2]) >= 0) {
      bytes.append(char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
      starts.append(i);
      i += 3;
    }
    if (bytes.isEmpty()) {
      result.append(value[i]);
      ++i;
      continue;
    }
    qsizetype at = 0;
    while (at < bytes.size()) {
      const qsizetype length = utf8SequenceAt(bytes, at);
      const QString character =
          length > 0 ? QString::fromUtf8(bytes.constData() + at, length) : QString();
      // What is no character, or a control character or line break (one row of a list), stays as
      // it was sent.
      const QChar::Category category =
          length > 0 ? character.front().category() : QChar::Other_NotAssigned;
      if (length == 0 || category == QChar::Other_Control || category == QChar::Separator_Line ||
          category == QChar::Separator_Paragraph) {
        result.append(value.mid(starts[at], 3));
        ++at;
      } else {
        result.append(character);
        at += length;
      }
    }
  }
  return result;
}

DeviceDiscoverer::Answer DeviceDiscoverer::parseAnswer(const QString& text) {
  Answer answer;
  const QString scopes = scopesText(text, answer.refusal);
  answer.name = valueUpToSpace(scopes, nameScope);
  qCDebug(lc).noquote() << QStringLiteral("deviceName: ") + answer.name;
  answer.modelName = valueUpToSpace(scopes, hardwareScope);
  qCDebug(lc).noquote() << QStringLiteral("modelName: ") + answer.modelName;

  // The serial number is often the last scope, so it also ends where the scopes end. "<" still
  // ends it, as it always did, also when it was written as an entity.
  const qsizetype found = scopes.indexOf(serialScope);
  if (found >= 0) {
    const qsizetype start = found + serialScope.size();
    qsizetype end = start;
    while (end < scopes.size() && !isXmlSpace(scopes[end]) && scopes[end] != u'<') {
      ++end;
    }
    answer.serialNumber = scopes.mid(start, end - start);
  }
  answer.vendor = answer.serialNumber.isEmpty() ? QString() : QStringLiteral("Uniview");
  qCDebug(lc).noquote() << QStringLiteral("serialNumber1: ") + answer.serialNumber;

  const qsizetype mac = scopes.indexOf(macScope);
  if (mac >= 0 && nextXmlSpace(scopes, mac + macScope.size()) >= 0) {
    answer.vendor = QStringLiteral("Vivotek");
  }
  qCDebug(lc).noquote() << QStringLiteral("serialNumber2: ") + answer.serialNumber;

  for (const auto& [value, what] :
       {std::pair{&answer.serialNumber, "serial number"}, std::pair{&answer.name, "name"},
        std::pair{&answer.modelName, "model name"}}) {
    if (answer.refusal.isEmpty()) {
      answer.refusal = refusalOf(*value, what);
    }
  }
  // Scopes are URIs, so cameras escape what is not allowed in one ("Front%20door"); the names are
  // shown, searched and exported as people wrote them. The serial number stays exactly as sent:
  // it is compared with the cloud's.
  answer.name = percentDecoded(answer.name);
  answer.modelName = percentDecoded(answer.modelName);
  return answer;
}

void DeviceDiscoverer::addDiscoveredDevice(const QString& address, const QString& text) {
  if (knownAddresses_.contains(address) || refusedAddresses_.contains(address)) {
    return;  // the first answer from an address wins; a refused one is not read again
  }
  ++answersRead_;
  const Answer answer = parseAnswer(text);
  if (!answer.refusal.isEmpty()) {
    // A camera never sends this: garbage from a broken or hostile peer, not listed.
    refusedAddresses_.insert(address);
    qCInfo(lc).noquote() << QStringLiteral(
                                "Answer from %1 dropped: %2 (further answers from it are not "
                                "read)")
                                .arg(address, answer.refusal);
    return;
  }
  if (answer.serialNumber.isEmpty()) {
    qCDebug(lc).noquote() << QStringLiteral("no serialNumber device ip: ") + address;
    // A device that is no camera answers without one, once for each probe it heard (both probes
    // of every socket, and of the unicast sweep); more answers than that are a flood.
    if (++answersWithoutSerial_[address] >= 2 * qsizetype(sockets_.size() + 1)) {
      refusedAddresses_.insert(address);
    }
    return;
  }
  knownAddresses_.insert(address);
  devices_.append(
      Device(address, answer.name, answer.modelName, answer.serialNumber, answer.vendor));
  Q_EMIT deviceFound(devices_.last());
}

QCoro::Task<std::optional<Device>> DeviceDiscoverer::identify(QString address) {
  const std::optional<Device> none;
  const std::optional<quint32> ip = parseCameraAddress(address);
  if (!ip) {
    qCWarning(lc).noquote() << QStringLiteral("Not asked who %1 is: no camera's address")
                                   .arg(address.left(DeviceDiscoverer::maxValueLength));
    co_return none;
  }
  const QString text = addressText(*ip);
  DeviceDiscoverer discoverer(QStringList{QHostAddress(QHostAddress::AnyIPv4).toString()});
  discoverer.port_ = 0;
  discoverer.broadcast_ = false;
  discoverer.setUnicastRanges({AddressRange{*ip, *ip}});
  try {
    co_await discoverer.execute();
  } catch (const SocketException& failure) {
    qCWarning(lc).noquote()
        << QStringLiteral("Not asked who %1 is: %2").arg(text, failure.toString());
    co_return none;
  }
  QElapsedTimer clock;
  clock.start();
  const qint64 timeout = delays::scaled(identificationTimeout).count();
  for (;;) {
    for (const Device& device : discoverer.devices()) {
      if (device.ipAddress == text) {
        qCInfo(lc).noquote() << QStringLiteral("%1 is %2, serial number %3")
                                    .arg(text, device.modelName, device.serialNumber);
        co_return device;
      }
    }
    const qint64 left = timeout - clock.elapsed();
    if (left <= 0) {
      break;
    }
    co_await qCoro(&discoverer, &DeviceDiscoverer::deviceFound, std::chrono::milliseconds(left));
  }
  qCInfo(lc).noquote() << QStringLiteral("%1 did not say who it is").arg(text);
  co_return none;
}

QByteArray DeviceDiscoverer::probeMessage(const QString& uuid, bool vendorProbe) {
  const QByteArray element =
      vendorProbe ? QByteArrayLiteral("tns:UniviewProbe") : QByteArrayLiteral("tns:Probe");
  return QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<SOAP-ENV:Envelope"
             " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
             " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
             " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
             " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
             " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
             " xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
             " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
             " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\">"
             "<SOAP-ENV:Header>"
             "<wsa:MessageID>urn:uuid:") +
         uuid.toLatin1() +
         QByteArrayLiteral(
             "</wsa:MessageID>"
             "<wsa:To SOAP-ENV:mustUnderstand=\"true\">"
             "urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
             "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
             "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
             "</SOAP-ENV:Header>"
             "<SOAP-ENV:Body><") +
         element + QByteArrayLiteral("><tns:Types>dn:NetworkVideoTransmitter</tns:Types></") +
         element + QByteArrayLiteral("></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}
