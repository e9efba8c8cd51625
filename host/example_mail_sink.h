// ExampleMailSink: takes the e-mail that the example bundle sends (its Contact tab mails
// through an SMTP relay on 127.0.0.1) and keeps each message as a file, so that the tab
// can send with no network at all. A bundle asks for it with the setting
// "example_mail_sink_port" (its Info.plist's VarnexSettings), and its message module
// names the same port as its server.
//
// A minimal SMTP server: EHLO (announcing AUTH PLAIN and LOGIN and 8BITMIME, no STARTTLS:
// it is on loopback only), HELO, AUTH (any login is taken: it is a sink, not a relay;
// the credentials are neither kept nor logged), MAIL, RCPT, DATA, RSET, NOOP and QUIT.
// Each message is written, dot-unstuffed, to "message-N.eml" in its folder and logged
// with its sender and recipients. Lines over 4 KB, messages over 64 MB and silence over
// five seconds end the connection; a message cut short is not kept.
//
// Runs on a thread of its own from start() until stop() or destruction; one connection at
// a time (loopback_listener.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "host/loopback_listener.h"
#include "platform/foundation/settings.h"

inline constexpr platform::Setting kExampleMailSinkPortSetting{"example_mail_sink_port", ""};

class ExampleMailSink {
public:
    // Messages go to `folder`, made when the first one arrives. Port 0: any free port.
    ExampleMailSink(std::string folder, int port);

    // False (with the reason) when the port cannot be bound.
    bool start(std::string* error);
    void stop() { listener_.stop(); }
    int port() const { return listener_.port(); }
    const std::string& folder() const { return folder_; }

private:
    void handle(LoopbackConnection& connection);
    // Writes one message; its path, or "" when it could not be written.
    std::string keep(const std::string& message);

    std::string folder_;
    int port_;
    int kept_ = 0;  // the sink's thread only
    LoopbackListener listener_{[this](LoopbackConnection& connection) { handle(connection); }};
};

// Starts the sink the bundle asks for, keeping its messages in "example_mail" of `home`:
// true with `sink` left empty when the bundle asks for none; false, with the reason written
// to `err`, when the port it names cannot be listened on (its message module would mail
// whatever else listens there).
bool startAskedMailSink(const std::string& home, std::ostream& err, std::unique_ptr<ExampleMailSink>& sink);
