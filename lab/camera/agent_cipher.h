#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

// The agent's side of the registration-file cipher: base64( zlib( "C,K,N,T" ) ) where C is the
// AES-256-GCM ciphertext, K the key name, N a 16-byte vector and T the 16-byte tag, each base64.
// Written from the file format alone, independently of the app's implementation.
class AgentCipher {
 public:
  // Key name -> 32-byte key.
  using KeyTable = std::map<QString, QByteArray>;

  // Reads {"keys": {"1": "<64 hex digits>", ...}}. Returns an error text, or nothing on success.
  static std::optional<QString> loadKeyFile(const QString& path, KeyTable& keys);

  explicit AgentCipher(KeyTable keys) : keys_(std::move(keys)) {}
  const KeyTable& keys() const { return keys_; }

  // Encrypts `plain` with the named key, or with a random one of "1" to "4" that the table holds
  // when `keyName` is empty. Fails (nothing) when no such key exists.
  std::optional<QByteArray> encrypt(const QByteArray& plain, const QString& keyName = {}) const;

  struct Decrypted {
    QByteArray plain;
    QString keyName;
  };
  // Decrypts the encrypted form; on failure `error` holds why and the result is empty.
  std::optional<Decrypted> decrypt(const QByteArray& encrypted, QString* error = nullptr) const;

 private:
  KeyTable keys_;
};
