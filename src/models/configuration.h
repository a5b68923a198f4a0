#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>

// One registration file of the agent, in its encrypted form and its decrypted JSON form, with the
// camera credentials the program reads and rewrites.
//
// The JSON is an object whose member "device" is an object with at least "admin_pass",
// "serial_num", "user" and "pass"; every other member, at any level, is kept as it is.
class Configuration {
 public:
  // Loads a file in the encrypted form. A file that does not decrypt or fails the check leaves
  // decrypted() empty; loading itself never fails.
  QCoro::Task<void> loadEncrypted(QByteArray bytes);
  // Loads a file in the decrypted form and encrypts its text exactly as it stands. A text that
  // fails the check leaves encrypted() empty. Throws CipherException when the key table is not
  // usable.
  QCoro::Task<void> loadDecrypted(QByteArray bytes);
  // Writes adminPassword, user() and userPassword() into the JSON (fields that are unset leave
  // their members as they are), rewrites it compactly in its own member order and encrypts it
  // again with a fresh key name and initialisation vector. Throws CipherException when the key
  // table is not usable.
  QCoro::Task<void> update();

  // The encrypted form, or empty when there is none.
  const QString& encrypted() const { return encrypted_; }
  // The decrypted JSON, or empty when decrypting failed or the text failed the check.
  const QString& decrypted() const { return decrypted_; }

  // The camera's admin password from "admin_pass"; callers may replace it before update().
  // Unset until a successful load of the encrypted form, and when the member is not a text.
  std::optional<QString> adminPassword;
  // The camera user account the agent works with, from "user" and "pass"; unset likewise.
  const std::optional<QString>& user() const { return user_; }
  const std::optional<QString>& userPassword() const { return userPassword_; }

 private:
  static bool parseCheck(const QString& text);
  void parse();

  QString encrypted_;
  QString decrypted_;
  std::optional<QString> user_;
  std::optional<QString> userPassword_;
};
