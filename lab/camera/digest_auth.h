#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

// HTTP Digest access authentication with MD5 (RFC 2617, and RFC 2069 for challenges without qop),
// from the server's side: fresh challenges, and a full check of the client's answer against the
// nonces this server issued.
class DigestAuth {
 public:
  // Auth-params of an Authorization header: names in lower case, values unquoted.
  struct Credentials {
    QByteArray scheme;
    std::map<std::string, QByteArray> params;
  };
  // Parses "<scheme> name=value, name="value", ..." (token or quoted-string values, commas and
  // optional white space between them). Nothing when the header breaks that syntax or names one
  // parameter twice.
  static std::optional<Credentials> parse(const QByteArray& header);

  struct Challenge {
    QByteArray realm;
    bool qop = true;
    bool lowercaseScheme = false;
  };
  // A WWW-Authenticate value with a nonce never issued before: random bytes in base64, padding
  // included, as cameras write them.
  QByteArray challenge(const Challenge& how);

  struct Check {
    QByteArray method;
    QByteArray target;  // the request-target as received: path, maybe "?" and a query
    QByteArray realm;
    bool acceptCutNonce = true;
    // The password of a user; nothing for an unknown user.
    std::function<std::optional<QString>(const QString& user)> password;
  };
  struct Outcome {
    bool accepted = false;
    QString user;
    QString reason;  // why it was refused, for the log
  };
  Outcome check(const QByteArray& authorization, const Check& how);

  // How many issued nonces are remembered; older ones are refused.
  static constexpr std::size_t kNonces = 256;

 private:
  struct Issued {
    QByteArray nonce;
    bool qop = true;
    quint64 lastNc = 0;  // 0: not used yet (nc starts at 1)
  };
  Issued* find(const QByteArray& nonce, bool acceptCut);

  std::deque<Issued> issued_;
  QByteArray opaque_;
};
