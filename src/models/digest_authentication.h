#pragma once

#include <QMap>
#include <QString>
#include <functional>

// HTTP Digest access authentication (MD5, qop "auth") as the cameras' own HTTP interface asks
// for it: reading the challenge of a 401 answer and writing the Authorization value that answers
// it.

// The parameters of a Digest challenge, keys as the camera sent them.
using ChallengeParameters = QMap<QString, QString>;

namespace digest_authentication {

// The parameters of the Digest challenge in a WWW-Authenticate value; empty when it holds no
// Digest challenge. Values are token or quoted-string (unescaped), whatever they contain.
ChallengeParameters challengeParameters(const QString& challenge);

// The Authorization value answering the challenge for a request of `method` on `uri`, as
// `userName` with `password`. Counts the header in `nonceCount` and draws the client nonce from
// `random` (uniform 32-bit values); throws AuthenticationException, counting nothing, when the
// credentials or the challenge hold a control character (it would end the header line).
QString authorization(const QString& method, const QString& uri,
                      const ChallengeParameters& parameters, const QString& userName,
                      const QString& password, qint64& nonceCount,
                      const std::function<quint32()>& random);

}  // namespace digest_authentication
