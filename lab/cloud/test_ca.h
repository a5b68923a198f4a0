#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lab's own certificate authority. The CA is created once in the state folder and kept
// (so a hand-configured app keeps trusting it across restarts); the server certificate is issued
// anew at every start for the host name and addresses of that run.
struct TestCaFiles {
  QString caCertificatePath;
  QByteArray serverCertificatePem;
  QByteArray serverKeyPem;
};

// Creates or reuses `<stateDir>/ca.pem` + `ca-key.pem`, and issues a server certificate with
// the DNS names and IP addresses given as subject alternative names (it also writes it to
// `server.pem` / `server-key.pem` for tools like curl). Throws std::runtime_error on failure.
TestCaFiles prepareTestCa(const QString& stateDir, const QStringList& dnsNames,
                          const QStringList& ipAddresses);
