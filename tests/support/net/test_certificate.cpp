/*
 * Builds a self-signed EC P-256 certificate that is its own CA, and writes it and its key as PEM
 * files in a new temporary folder that is removed on destruction. shared() gives one default
 * certificate for the whole process, built on first use. CAFileOverride points the platform's CA
 * file setting at a path for as long as it lives.
 */
#include "tests/support/net/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/foundation/settings.h"

namespace testsupport {
namespace {

// Issuer and subject are both this certificate, so "hash" for the subject key identifier is
// computed from its own public key, which must already be set.
void addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("TestCertificate: bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

TestCertificate::TestCertificate(const Options& options) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    cert_ = X509_new();
    if (!key_ || !cert_) throw std::runtime_error("TestCertificate: OpenSSL failed");
    X509_set_version(cert_, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the DER INTEGER at eight bytes, with no leading zero added for
    // the sign.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert_));
    BN_free(bn);
    // The validity bounds are offsets in seconds from now, so a negative validUntilSeconds gives
    // an already expired certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert_), options.validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert_), options.validUntilSeconds);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);
    // Issuer equals subject; together with CA:TRUE and keyCertSign, this lets the certificate act
    // as its own trust anchor in a CA file.
    X509_set_issuer_name(cert_, name);
    addExtension(cert_, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert_, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert_, NID_subject_key_identifier, "hash");
    if (!options.subjectAltNames.empty()) {
        std::string san;
        for (const auto& s : options.subjectAltNames) san += (san.empty() ? "" : ",") + s;
        addExtension(cert_, NID_subject_alt_name, san);
    }
    if (X509_sign(cert_, key_, EVP_sha256()) == 0) throw std::runtime_error("TestCertificate: signing failed");

    char tmpl[] = "/tmp/varnex-cert-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("TestCertificate: no temporary folder");
    dir_ = tmpl;
    certPath_ = dir_ + "/cert.pem";
    keyPath_ = dir_ + "/key.pem";
    FILE* f = std::fopen(certPath_.c_str(), "w");
    PEM_write_X509(f, cert_);
    std::fclose(f);
    f = std::fopen(keyPath_.c_str(), "w");
    PEM_write_PrivateKey(f, key_, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

TestCertificate::~TestCertificate() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

const TestCertificate& TestCertificate::shared() {
    // As a function-local static, it is built on the first call and freed at program exit.
    static TestCertificate cert;
    return cert;
}

CAFileOverride::CAFileOverride(const std::string& path) {
    platform::Settings::setHostValue(platform::kCAFileSetting.name, path);
}

CAFileOverride::~CAFileOverride() { platform::Settings::removeHostValue(platform::kCAFileSetting.name); }

}  // namespace testsupport
