// ExampleTLS: what the host needs to serve the example bundle over https on 127.0.0.1, for
// the services whose clients speak only https (the social network's REST calls). At boot it
// makes a certificate of its own for 127.0.0.1 and "localhost" (a fresh key each run, held
// in memory only) and a server context for it; the device of the run trusts that
// certificate through a trust file in the home (the platform's CA bundle, then the
// certificate), which becomes the run's "ca_file".
//
//   std::unique_ptr<ExampleFeedServer> secure;
//   if (!startAskedSecureFeedServer(feeds, home, std::cerr, secure)) ...;   // stop the run
//
// Made on the main thread at boot; the context is shared with the listeners that use it.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "host/example_feed_server.h"

#include "platform/foundation/settings.h"

inline constexpr platform::Setting kExampleFeedServerTLSPortSetting{"example_feed_server_tls_port", ""};

class ExampleTLS {
public:
    // Null (with the reason) when the TLS library or the certificate cannot be had.
    static std::unique_ptr<ExampleTLS> make(std::string* error);
    ~ExampleTLS();
    ExampleTLS(const ExampleTLS&) = delete;
    ExampleTLS& operator=(const ExampleTLS&) = delete;

    // A server context with the certificate and its key (the caller takes a reference).
    SSL_CTX* serverContext() const { return context_; }
    const std::string& certificatePEM() const { return certificatePEM_; }
    // Writes the trust file into `home` ("example_tls/trust.pem") and makes it the run's
    // "ca_file"; false (with the reason) when it cannot be written.
    bool trustOnDevice(const std::string& home, std::string* error) const;

private:
    ExampleTLS() = default;
    SSL_CTX* context_ = nullptr;
    std::string certificatePEM_;
};

// Starts the https twin of the feed server (the same `feeds` folder) when the bundle asks
// for one with "example_feed_server_tls_port", trusted on the device through `home`: true
// with `server` left empty when it asks for none; false, with the reason written to `err`,
// when it cannot be had (the port taken, say).
bool startAskedSecureFeedServer(const std::string& feeds, const std::string& home, std::ostream& err,
                                std::unique_ptr<ExampleFeedServer>& server);
