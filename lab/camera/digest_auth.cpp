#include "digest_auth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
bool isTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t';
}

QByteArray md5Hex(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray quoted(const QByteArray& value) {
  QByteArray result = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      result += '\\';
    }
    result += c;
  }
  return result + '"';
}
}  // namespace

std::optional<DigestAuth::Credentials> DigestAuth::parse(const QByteArray& header) {
  const qsizetype size = header.size();
  qsizetype at = 0;
  const auto skipSpace = [&] {
    while (at < size && isSpace(header[at])) {
      ++at;
    }
  };
  const auto token = [&] {
    const qsizetype start = at;
    while (at < size && isTokenChar(header[at])) {
      ++at;
    }
    return header.mid(start, at - start);
  };
  Credentials result;
  skipSpace();
  result.scheme = token();
  if (result.scheme.isEmpty() || (at < size && !isSpace(header[at]))) {
    return std::nullopt;
  }
  while (true) {
    // Empty list elements (",,") are allowed, as in every comma-separated HTTP list.
    while (at < size && (isSpace(header[at]) || header[at] == ',')) {
      ++at;
    }
    if (at == size) {
      break;
    }
    const QByteArray name = token().toLower();
    skipSpace();
    if (name.isEmpty() || at == size || header[at] != '=') {
      return std::nullopt;
    }
    ++at;
    skipSpace();
    QByteArray value;
    if (at < size && header[at] == '"') {
      ++at;
      bool closed = false;
      while (at < size) {
        const char c = header[at++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (at == size) {
            return std::nullopt;
          }
          value += header[at++];
        } else {
          value += c;
        }
      }
      if (!closed) {
        return std::nullopt;
      }
    } else {
      value = token();
      if (value.isEmpty()) {
        return std::nullopt;
      }
    }
    skipSpace();
    if (at < size && header[at] != ',') {
      return std::nullopt;
    }
    if (!result.params.emplace(name.toStdString(), value).second) {
      return std::nullopt;
    }
  }
  return result;
}

QByteArray DigestAuth::challenge(const Challenge& how) {
  if (opaque_.isEmpty()) {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    opaque_ = bytes.toHex();
  }
  QByteArray random(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 4);
  const QByteArray nonce = random.toBase64();  // 24 characters, the last two "=="
  issued_.push_back(Issued{nonce, how.qop, 0});
  while (issued_.size() > kNonces) {
    issued_.pop_front();
  }
  QByteArray value = how.lowercaseScheme ? "digest " : "Digest ";
  value += "realm=" + quoted(how.realm);
  if (how.qop) {
    value += ", qop=\"auth\"";
  }
  value += ", nonce=\"" + nonce + "\", opaque=\"" + opaque_ + '"';
  return value;
}

DigestAuth::Issued* DigestAuth::find(const QByteArray& nonce, bool acceptCut) {
  for (auto it = issued_.rbegin(); it != issued_.rend(); ++it) {
    if (it->nonce == nonce) {
      return &*it;
    }
  }
  // A client that splits the challenge at every "=" sends a padded nonce cut short at its first
  // "="; cameras that pad their nonces must take that form, or such clients could never log in.
  if (acceptCut && !nonce.isEmpty()) {
    for (auto it = issued_.rbegin(); it != issued_.rend(); ++it) {
      const qsizetype equals = it->nonce.indexOf('=');
      if (equals > 0 && it->nonce.left(equals) == nonce) {
        return &*it;
      }
    }
  }
  return nullptr;
}

DigestAuth::Outcome DigestAuth::check(const QByteArray& authorization, const Check& how) {
  const auto refuse = [](const QString& why) {
    return Outcome{false, {}, why};
  };
  const auto credentials = parse(authorization);
  if (!credentials) {
    return refuse(QStringLiteral("malformed Authorization header"));
  }
  if (credentials->scheme.toLower() != "digest") {
    return refuse(QStringLiteral("scheme %1").arg(QString::fromLatin1(credentials->scheme)));
  }
  const auto& params = credentials->params;
  const auto param = [&](const char* name) -> std::optional<QByteArray> {
    const auto found = params.find(name);
    return found == params.end() ? std::nullopt : std::optional(found->second);
  };
  const auto username = param("username");
  const auto realm = param("realm");
  const auto nonce = param("nonce");
  const auto uri = param("uri");
  const auto response = param("response");
  if (!username || !realm || !nonce || !uri || !response) {
    return refuse(QStringLiteral("username, realm, nonce, uri or response missing"));
  }
  if (*realm != how.realm) {
    return refuse(QStringLiteral("wrong realm"));
  }
  if (const auto algorithm = param("algorithm");
      algorithm && algorithm->compare("MD5", Qt::CaseInsensitive) != 0) {
    return refuse(QStringLiteral("algorithm %1").arg(QString::fromLatin1(*algorithm)));
  }
  if (const auto opaque = param("opaque"); opaque && *opaque != opaque_) {
    return refuse(QStringLiteral("wrong opaque"));
  }
  const qsizetype query = how.target.indexOf('?');
  if (*uri != how.target && (query < 0 || *uri != how.target.left(query))) {
    return refuse(QStringLiteral("uri %1 is not the request's").arg(QString::fromUtf8(*uri)));
  }
  const QString user = QString::fromUtf8(*username);
  const auto password = how.password(user);
  if (!password) {
    return refuse(QStringLiteral("unknown user %1").arg(user));
  }
  Issued* issued = find(*nonce, how.acceptCutNonce);
  if (!issued) {
    return refuse(QStringLiteral("a nonce this camera did not issue"));
  }
  const QByteArray ha1 = md5Hex(*username + ':' + *realm + ':' + password->toUtf8());
  const QByteArray ha2 = md5Hex(how.method + ':' + *uri);
  QByteArray expected;
  quint64 nc = 0;
  const auto qop = param("qop");
  if (issued->qop) {
    const auto ncText = param("nc");
    const auto cnonce = param("cnonce");
    if (!qop || *qop != "auth" || !ncText || !cnonce || cnonce->isEmpty()) {
      return refuse(QStringLiteral("qop \"auth\", nc and cnonce required"));
    }
    bool valid = ncText->size() == 8;
    nc = valid ? ncText->toULongLong(&valid, 16) : 0;
    if (!valid) {
      return refuse(QStringLiteral("nc is not 8 hexadecimal digits"));
    }
    if (nc <= issued->lastNc) {
      return refuse(QStringLiteral("nc %1 replayed (last %2)").arg(nc).arg(issued->lastNc));
    }
    expected = md5Hex(ha1 + ':' + *nonce + ':' + *ncText + ':' + *cnonce + ':' + *qop + ':' + ha2);
  } else {
    if (qop && !qop->isEmpty()) {
      return refuse(QStringLiteral("qop where the challenge offered none"));
    }
    expected = md5Hex(ha1 + ':' + *nonce + ':' + ha2);
  }
  if (response->toLower() != expected) {
    return refuse(QStringLiteral("wrong response for user %1").arg(user));
  }
  if (issued->qop) {
    issued->lastNc = nc;
  }
  return Outcome{true, user, {}};
}
