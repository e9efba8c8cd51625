// TestCertificate: a self-signed certificate and its key, made at run time with OpenSSL,
// for the loopback TLS servers. It names 127.0.0.1 and "localhost" by default. Tests
// trust it by pointing the "ca_file" setting at certificatePath() (see CAFileOverride),
// so TLS is exercised with validation on.
//
//   const auto& cert = testsupport::TestCertificate::shared();   // made once per process
//   testsupport::CAFileOverride trust(cert.certificatePath());
//
// Thread-safe once made.
#pragma once

#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace testsupport {

class TestCertificate {
public:
    struct Options {
        std::string commonName = "127.0.0.1";
        std::vector<std::string> subjectAltNames = {"IP:127.0.0.1", "DNS:localhost"};
        long validFromSeconds = -3600;     // relative to now
        long validUntilSeconds = 86400;    // relative to now
    };

    explicit TestCertificate(const Options& options);
    TestCertificate() : TestCertificate(Options{}) {}
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The default certificate, made on first use.
    static const TestCertificate& shared();

    const std::string& certificatePath() const { return certPath_; }
    const std::string& keyPath() const { return keyPath_; }
    X509* certificate() const { return cert_; }
    EVP_PKEY* key() const { return key_; }

private:
    std::string dir_;
    std::string certPath_;
    std::string keyPath_;
    X509* cert_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

// Points the "ca_file" setting (host layer) at `path` for its lifetime.
class CAFileOverride {
public:
    explicit CAFileOverride(const std::string& path);
    ~CAFileOverride();
    CAFileOverride(const CAFileOverride&) = delete;
    CAFileOverride& operator=(const CAFileOverride&) = delete;
};

}  // namespace testsupport
