#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

// The cipher of registration files and of the admin credentials sent to the agent.
//
// Encrypted form, from the outside in: base64 text (no white space) of a zlib stream of the
// UTF-8 text "C,K,N,T": base64 of the AES-256-GCM ciphertext, of the key name, of the 16-byte
// initialisation vector and of the 16-byte tag. The key name refers to the agent key table, a
// table shared by the whole program and loaded once by init().
//
// The class has no state of its own: callers may make one per call or call the static members.
class AesEncryption {
 public:
  // The longest "C,K,N,T" text decryption inflates. Registration files and credentials are a few
  // kilobytes; 1 MiB leaves a margin of some hundred times while a crafted stream (zlib inflates
  // up to 1032 times) costs a few megabytes at most before it is refused.
  static constexpr qsizetype maxEncipheredLength = 1024 * 1024;
  // The longest plaintext, in UTF-8 bytes, whose encrypted form stays within that: base64 of the
  // ciphertext, of a key name of up to 24 characters, of the vector and the tag, three commas.
  static constexpr qsizetype maxPlaintextLength = (maxEncipheredLength - 32 - 24 - 24 - 3) / 4 * 3;

  // Where the key table lives in the program's resources.
  static QString defaultKeyTablePath();

  // Loads the key table from the resource at `keyTablePath`. The work runs on a later turn of
  // the event loop, so the program's start calls this and does not wait; it may even run before
  // the application object exists. Once a table is loaded, later calls change nothing. A damaged
  // table is logged, leaves the table empty and fails the returned task.
  static QCoro::Task<void> init(QString keyTablePath = defaultKeyTablePath());

  // Encrypts `text` with a randomly chosen key name ("1" to "4") and a fresh initialisation
  // vector. Throws CipherException when the key table is not loaded or lacks the chosen name,
  // RangeException when the text is longer than maxPlaintextLength (it could not be read back).
  static QCoro::Task<QString> encryptCloudRecIni(QString text);

  // The decrypted text (malformed UTF-8 replaced, a byte order mark kept), or the empty text on
  // any failure (the failure is logged, the plaintext never is). Never throws.
  static QCoro::Task<QString> decryptCloudRecIni(QString text);

  // Reads the text two characters at a time as hexadecimal bytes; a pair that is not two
  // hexadecimal digits is skipped. An empty text or one of odd length throws RangeException.
  // Internal to the cipher; public so that it can be tested on its own.
  static QByteArray valuesFromHexString(const QString& text);
};
