#include "models/digest_authentication.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>

#include "models/commons.h"

namespace {

QString md5Hex(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool hasControlCharacter(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The inside of a quoted-string: a quote or a backslash of the text is escaped with a backslash.
QString quotedText(QString text) {
  return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('"'), QLatin1String("\\\""));
}

QString valueOf(const ChallengeParameters& parameters, QLatin1String key) {
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
    if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
      return it.value();
    }
  }
  return {};
}

// --- Challenge parsing: RFC 7235 auth-params --------------------------------------------------

struct ChallengeScanner {
  QStringView text;
  qsizetype at = 0;

  bool atEnd() const { return at >= text.size(); }
  QChar peek() const { return text[at]; }
  void skipSpaces() {
    while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t'))) {
      ++at;
    }
  }
  void skipSpacesAndCommas() {
    while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t') ||
                        peek() == QLatin1Char(','))) {
      ++at;
    }
  }
  static bool isTokenChar(QChar c) {
    return c.unicode() > 32 && c.unicode() < 127 &&
           !QStringView(u"()<>@,;:\\\"/[]?={} ").contains(c);
  }
  QString token() {
    const qsizetype start = at;
    while (!atEnd() && isTokenChar(peek())) {
      ++at;
    }
    return text.mid(start, at - start).toString();
  }
  // A token68 may end in "=" padding: taken as a value only.
  QString tokenOrPadded() {
    QString value = token();
    while (!atEnd() && peek() == QLatin1Char('=')) {
      value += QLatin1Char('=');
      ++at;
    }
    return value;
  }
  QString quoted() {
    QString value;
    ++at;  // the opening quote
    while (!atEnd() && peek() != QLatin1Char('"')) {
      if (peek() == QLatin1Char('\\') && at + 1 < text.size()) {
        ++at;
      }
      value += peek();
      ++at;
    }
    ++at;  // the closing quote, when there is one
    return value;
  }
  // Whether a token followed by "=" starts here (a parameter, not the next scheme).
  bool parameterAhead() const {
    qsizetype i = at;
    while (i < text.size() && isTokenChar(text[i])) {
      ++i;
    }
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
      ++i;
    }
    return i > at && i < text.size() && text[i] == QLatin1Char('=');
  }
};

}  // namespace

namespace digest_authentication {

ChallengeParameters challengeParameters(const QString& challenge) {
  // The header may hold several challenges ("Basic realm=..., Digest realm=..."); the Digest one
  // is answered.
  ChallengeScanner scanner{challenge};
  ChallengeParameters digest;
  bool inDigest = false;
  while (true) {
    scanner.skipSpacesAndCommas();
    if (scanner.atEnd()) {
      break;
    }
    if (!scanner.parameterAhead()) {
      const QString scheme = scanner.token();
      if (scheme.isEmpty()) {
        ++scanner.at;  // a stray character: stepped over
        continue;
      }
      if (inDigest) {
        break;  // the Digest challenge ended with the next scheme
      }
      inDigest = scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const QString key = scanner.token();
    scanner.skipSpaces();
    ++scanner.at;  // "="
    scanner.skipSpaces();
    const QString value = !scanner.atEnd() && scanner.peek() == QLatin1Char('"')
                              ? scanner.quoted()
                              : scanner.tokenOrPadded();
    if (inDigest) {
      digest.insert(key, value);
    }
  }
  return digest;
}

QString authorization(const QString& method, const QString& uri,
                      const ChallengeParameters& parameters, const QString& userName,
                      const QString& password, qint64& nonceCount,
                      const std::function<quint32()>& random) {
  // A line break in a header value would start a header line of its own.
  if (hasControlCharacter(userName) || hasControlCharacter(password)) {
    throw AuthenticationException(
        QStringLiteral("The user name or password holds a control character."));
  }
  for (const QString& value : parameters) {
    if (hasControlCharacter(value)) {
      throw AuthenticationException(
          QStringLiteral("The camera's challenge holds a control character."));
    }
  }
  const QString realm = valueOf(parameters, QLatin1String("realm"));
  const QString nonce = valueOf(parameters, QLatin1String("nonce"));
  QString qop = valueOf(parameters, QLatin1String("qop"));
  // A camera that offers several kinds of protection ("auth,auth-int") gets "auth".
  if (qop.contains(QLatin1Char(','))) {
    const QStringList offered = qop.split(QLatin1Char(','));
    if (std::any_of(offered.begin(), offered.end(),
                    [](const QString& kind) { return kind.trimmed() == QLatin1String("auth"); })) {
      qop = QStringLiteral("auth");
    }
  }
  ++nonceCount;
  const QString nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0'));
  const quint64 draw = (quint64(random()) << 32) + random();
  const QString cnonce = QStringLiteral("%1").arg(draw, 16, 16, QLatin1Char('0'));
  const QString ha1 = md5Hex(userName + QLatin1Char(':') + realm + QLatin1Char(':') + password);
  const QString ha2 = md5Hex(method + QLatin1Char(':') + uri);
  const QString response =
      md5Hex(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + nc + QLatin1Char(':') + cnonce +
             QLatin1Char(':') + qop + QLatin1Char(':') + ha2);
  QString value = QStringLiteral(
                      "Digest username=\"%1\", realm=\"%2\", qop=\"%3\", nonce=\"%4\", "
                      "algorithm=\"MD5\", cnonce=\"%5\", nc=\"%6\", uri=\"%7\", response=\"%8\"")
                      .arg(quotedText(userName), quotedText(realm), quotedText(qop),
                           quotedText(nonce), cnonce, nc, quotedText(uri), response);
  // Digest asks for the opaque value back unchanged.
  if (parameters.contains(QStringLiteral("opaque")) ||
      !valueOf(parameters, QLatin1String("opaque")).isEmpty()) {
    value += QStringLiteral(", opaque=\"%1\"")
                 .arg(quotedText(valueOf(parameters, QLatin1String("opaque"))));
  }
  return value;
}

}  // namespace digest_authentication
