/*
 * Keeps a small certificate authority in a folder and issues a new server certificate from it on
 * each call. loadCa decides whether the stored pair can be used again; otherwise a new pair is
 * made and written. Both kinds of certificate start in newCertificate, then get their issuer and
 * extensions, and are signed last. Failures throw, and the keys, certificates and BIOs sit in
 * owning pointers, so an early exit still frees them.
 */
#include "test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <memory>
#include <stdexcept>
#include <string>

namespace {
Q_LOGGING_CATEGORY(lc, "test_ca")

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test CA: " + what);
}

void check(bool ok, const char* what) {
  if (!ok) {
    fail(what);
  }
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "cannot generate a key");
  return key;
}

// The context tells OpenSSL whose keys to use: "hash" is computed from the certificate's own
// public key, "keyid:always" is taken from the issuer's key identifier. So the public key must be
// set first, and the issuer must already carry its identifier.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "cannot build a certificate extension");
  // X509_add_ext stores a copy, so the extension is freed here in either case, before check can
  // throw.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  check(added, "cannot add a certificate extension");
}

void setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  check(RAND_bytes(bytes, sizeof bytes) == 1, "no random serial");
  // The first byte is the most significant one. Clearing its top bit keeps the number within 127
  // bits and its DER form within 16 bytes, with no leading zero byte; 0xff, for example, becomes
  // 0x7f.
  bytes[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
  check(bn != nullptr, "no serial number");
  const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  check(ok, "cannot set the serial number");
}

Cert newCertificate(EVP_PKEY* key, const std::string& commonName, long validDays) {
  Cert cert(X509_new());
  check(cert != nullptr, "no certificate");
  // Versions count from zero: 2 stands for X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  setRandomSerial(cert.get());
  // Starts an hour in the past, so a client whose clock runs slightly behind accepts the
  // certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validDays * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Elvaro Lab"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

QByteArray keyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "cannot write a key");
  char* data = nullptr;
  // data points into the BIO's own memory, so the bytes are copied out before the BIO is freed on
  // return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, size);
}

QByteArray certPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "cannot write a certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return QByteArray(data, size);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A missing or unreadable file looks the same as an empty one; loadCa takes each as no CA.
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data, bool secret) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    fail("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  // Done before the write, so that the key does not first lie in the file under the default
  // permissions.
  if (secret) {
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  if (file.write(data) != data.size()) {
    fail("cannot write " + path.toStdString());
  }
}

// The CA found in the folder, when both files load, belong together and stay valid for a while.
bool loadCa(const QString& certPath, const QString& keyPath, Cert& cert, Key& key) {
  const QByteArray certData = readFile(certPath);
  const QByteArray keyData = readFile(keyPath);
  if (certData.isEmpty() || keyData.isEmpty()) {
    return false;
  }
  // These BIOs read the arrays in place without copying, so certData and keyData must outlive
  // them.
  Bio certBio(BIO_new_mem_buf(certData.constData(), int(certData.size())));
  Bio keyBio(BIO_new_mem_buf(keyData.constData(), int(keyData.size())));
  Cert loadedCert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  Key loadedKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!loadedCert || !loadedKey || X509_check_private_key(loadedCert.get(), loadedKey.get()) != 1) {
    return false;
  }
  // Still valid thirty days from now.
  if (X509_cmp_time(X509_get0_notAfter(loadedCert.get()), nullptr) <= 0) {
    return false;
  }
  time_t soon = time(nullptr) + 30 * 24 * 3600;
  // X509_cmp_time gives 0 for a time it cannot read, hence <= 0. A CA with ten days left fails
  // here and is replaced.
  if (X509_cmp_time(X509_get0_notAfter(loadedCert.get()), &soon) <= 0) {
    return false;
  }
  // The caller's pointers change only on full success.
  cert = std::move(loadedCert);
  key = std::move(loadedKey);
  return true;
}

}  // namespace

TestCaFiles prepareTestCa(const QString& stateDir, const QStringList& dnsNames,
                          const QStringList& ipAddresses) {
  QDir dir(stateDir);
  if (!dir.exists() && !QDir().mkpath(stateDir)) {
    fail("cannot create the state folder " + stateDir.toStdString());
  }
  const QString caPath = dir.absoluteFilePath(QStringLiteral("ca.pem"));
  const QString caKeyPath = dir.absoluteFilePath(QStringLiteral("ca-key.pem"));

  Cert caCert;
  Key caKey;
  if (loadCa(caPath, caKeyPath, caCert, caKey)) {
    qCDebug(lc).noquote() << "reusing the CA in" << caPath;
  } else {
    caKey = newKey();
    caCert = newCertificate(caKey.get(), "Elvaro Lab Test CA", 3650);
    X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get()));
    // pathlen:0 lets this CA sign end certificates but no further CA.
    addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(caCert.get(), caKey.get(), EVP_sha256()) > 0, "cannot sign the CA");
    // The key goes first. If the run stops between the two writes, the certificate is missing or
    // does not match the key, and loadCa rejects the pair at the next start.
    writeFile(caKeyPath, keyPem(caKey.get()), true);
    writeFile(caPath, certPem(caCert.get()), false);
    qCInfo(lc).noquote() << "created a new test CA in" << caPath;
  }

  QStringList names;
  for (const QString& name : dnsNames) {
    names << QStringLiteral("DNS:") + name;
  }
  for (const QString& address : ipAddresses) {
    names << QStringLiteral("IP:") + address;
  }
  const std::string altNames = names.join(QLatin1Char(',')).toStdString();
  // For one name and one address the list reads DNS:cloud.elvaro.test,IP:127.0.0.1. The check also
  // guards first() below, which needs a non-empty list.
  if (altNames.empty()) {
    fail("the server certificate needs a host name or an address");
  }
  const std::string commonName =
      (dnsNames.isEmpty() ? ipAddresses.first() : dnsNames.first()).toStdString();
  Key serverKey = newKey();
  Cert serverCert = newCertificate(serverKey.get(), commonName, 365);
  X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get()));
  addExtension(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(serverCert.get(), caCert.get(), NID_key_usage,
               "critical,digitalSignature,keyAgreement");
  addExtension(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(serverCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
  addExtension(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
  addExtension(serverCert.get(), caCert.get(), NID_subject_alt_name, altNames);
  // Signed last, because the signature covers the issuer and the extensions. On success X509_sign
  // returns the signature's size, not 1.
  check(X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) > 0,
        "cannot sign the server certificate");

  TestCaFiles files;
  files.caCertificatePath = caPath;
  files.serverCertificatePem = certPem(serverCert.get()) + certPem(caCert.get());
  files.serverKeyPem = keyPem(serverKey.get());
  writeFile(dir.absoluteFilePath(QStringLiteral("server.pem")), files.serverCertificatePem, false);
  writeFile(dir.absoluteFilePath(QStringLiteral("server-key.pem")), files.serverKeyPem, true);
  return files;
}
