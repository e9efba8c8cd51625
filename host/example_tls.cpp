/*
 * Builds, once per run, a TLS server context for the loopback names from a fresh P-256 key and a
 * self-signed certificate, and publishes that certificate to the device as extra trust. make
 * generates the key, has loopbackCertificate build and sign the certificate, keeps its PEM text
 * through pemOf, and loads certificate and key into a context made through the SSL library that
 * sslLibrary opens. trustOnDevice then appends the PEM to the current CA file and points the
 * setting at that copy. startAskedSecureFeedServer chains these steps before the https feed server
 * may listen.
 */
#include "host/example_tls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ostream>

#include "platform/foundation/file_system.h"
#include "platform/net/detail/ssl_library.h"

namespace {

using platform::net_detail::sslLibrary;

// Thirty days, 2,592,000 seconds, from signing; a new certificate is made on every run, so it need
// not outlast one.
constexpr long kValidSeconds = 30L * 24 * 3600;

// Builds the extension from its text form with the certificate as both issuer and subject, since
// it signs itself, and appends it; the built extension is freed whether or not appending succeeds.
bool addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A self-signed certificate for the loopback names, signed with `key`; null on failure.
X509* loopbackCertificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    if (!certificate) return nullptr;
    // Eight random bytes make the serial; clearing the top bit keeps the DER integer positive.
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(certificate);
    // Version value 2 is X.509 v3, which the extensions below need; notBefore starts an hour back
    // so a clock a little behind still accepts it. The chain stops at the first step that fails.
    bool ok = X509_set_version(certificate, 2) && X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) &&
              X509_gmtime_adj(X509_getm_notAfter(certificate), kValidSeconds) && X509_set_pubkey(certificate, key) &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>("varnex example 127.0.0.1"), -1, -1, 0) &&
              X509_set_issuer_name(certificate, name) &&
              addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
              addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
              addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
              X509_sign(certificate, key, EVP_sha256()) != 0;
    // A half-built certificate is freed, so the caller only ever owns a fully signed one.
    if (ok) return certificate;
    X509_free(certificate);
    return nullptr;
}

// PEM text through a memory BIO; an empty string when the BIO or the write fails, which make
// treats as failure.
std::string pemOf(X509* certificate) {
    BIO* memory = BIO_new(BIO_s_mem());
    std::string pem;
    if (memory && PEM_write_bio_X509(memory, certificate)) {
        char* data = nullptr;
        long length = BIO_get_mem_data(memory, &data);
        if (length > 0) pem.assign(data, std::size_t(length));
    }
    BIO_free(memory);
    return pem;
}

}  // namespace

std::unique_ptr<ExampleTLS> ExampleTLS::make(std::string* error) {
    // Records the reason when the caller asked for one and yields a null result.
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::unique_ptr<ExampleTLS>();
    };
    const auto* ssl = sslLibrary();
    if (!ssl) return fail("the TLS library cannot be opened");
    // Each call draws a new key, so each run's certificate differs from the last and the trust
    // file must be rewritten every run.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = key ? loopbackCertificate(key) : nullptr;
    std::unique_ptr<ExampleTLS> tls(new ExampleTLS);
    if (certificate) {
        tls->certificatePEM_ = pemOf(certificate);
        tls->context_ = ssl->SSL_CTX_new(ssl->TLS_server_method());
    }
    // The context must exist and the PEM must be non-empty; then TLS 1.2 becomes the lowest
    // version and the certificate and key are loaded, each step only if the previous one
    // succeeded. Every failure here gives the same reason.
    bool ok = tls->context_ && !tls->certificatePEM_.empty() &&
              ssl->SSL_CTX_ctrl(tls->context_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) == 1 &&
              ssl->SSL_CTX_use_certificate(tls->context_, certificate) == 1 &&
              ssl->SSL_CTX_use_PrivateKey(tls->context_, key) == 1;
    // The context holds its own references to both.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok) return fail("no certificate could be made");
    return tls;
}

ExampleTLS::~ExampleTLS() {
    if (context_) sslLibrary()->SSL_CTX_free(context_);
}

// Reads whatever the CA file setting names now, empty when unreadable, so appending keeps the
// earlier trust anchors.
bool ExampleTLS::trustOnDevice(const std::string& home, std::string* error) const {
    // The device keeps trusting what it trusted, and trusts this run's certificate too.
    std::string trust = platform::readFileString(platform::Settings::value(platform::kCAFileSetting)).value_or("");
    // Without the newline the PEM's BEGIN line would join the last line of the earlier file.
    if (!trust.empty() && trust.back() != '\n') trust += '\n';
    trust += certificatePEM_;
    std::string folder = platform::joinPath(home, "example_tls");
    std::string path = platform::joinPath(folder, "trust.pem");
    platform::Error failure;
    // The folder is created only when absent; either failure fills `failure`, so one message is
    // reported.
    if ((!platform::fileExists(folder) && !platform::createDirectory(folder, &failure)) ||
        !platform::writeFileAtomically(path, trust, &failure)) {
        if (error) *error = failure.localizedDescription();
        return false;
    }
    // The setting moves to the new file only after it has been fully written.
    platform::Settings::setHostValue(platform::kCAFileSetting.name, path);
    return true;
}

bool startAskedSecureFeedServer(const std::string& feeds, const std::string& home, std::ostream& err,
                                std::unique_ptr<ExampleFeedServer>& server) {
    std::string port = platform::Settings::value(kExampleFeedServerTLSPortSetting);
    if (port.empty()) return true;
    // atoi takes the leading digits: "8443" gives 8443, while "abc" gives 0 and is refused as not
    // a port number, as is anything from 65536 up.
    int number = std::atoi(port.c_str());
    std::string why = number <= 0 || number >= 65536 ? "not a port number" : "";
    auto tls = why.empty() ? ExampleTLS::make(&why) : nullptr;
    auto started = tls ? std::make_unique<ExampleFeedServer>(feeds, number, tls->serverContext()) : nullptr;
    // The certificate is trusted on the device before the server listens; the first failing step
    // leaves its reason in `why`, and `server` is set only when all three succeed.
    if (!started || !tls->trustOnDevice(home, &why) || !started->start(&why)) {
        err << "varnex: the example feed server cannot listen for https on 127.0.0.1:" << port << " (" << why
            << "); not starting the app\n";
        return false;
    }
    server = std::move(started);
    return true;
}
