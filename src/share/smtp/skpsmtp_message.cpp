#include "src/share/smtp/skpsmtp_message.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/random.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/strings.h"
#include "platform/net/stream_errors.h"

namespace {

constexpr double kShortWatchdogSeconds = 20;
constexpr double kLongWatchdogSeconds = 60;
// Once the whole data reached the server, how long its verdict is awaited: a server may
// take minutes to check a message, and giving up sooner reports failed a message it then
// delivers (and a retry sends it twice).
constexpr double kVerdictWaitSeconds = 10 * 60;
// How often the data's watchdog looks whether the peer took more of it.
constexpr double kDataProgressCheckSeconds = 5;
constexpr std::size_t kReadChunk = 16 * 1024;

// CR or LF in an address would end the command or header line it is written in and start
// one of the sender's choosing; NUL ends it for many servers.
bool holdsLineBreak(const std::string& address) { return address.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// A reset or broken pipe is how a server that hangs up mid-conversation looks from here
// (a close with our bytes unread resets the connection).
bool isHangUp(const platform::Error& error) {
    return error.domain == platform::kPOSIXErrorDomain &&
           (error.code == platform::posix_error::kConnectionReset || error.code == platform::posix_error::kBrokenPipe);
}

}  // namespace

std::shared_ptr<SKPSMTPMessage> SKPSMTPMessage::create() { return std::shared_ptr<SKPSMTPMessage>(new SKPSMTPMessage()); }

SKPSMTPMessage::SKPSMTPMessage() : relayPorts_(defaultPorts()), parts_(platform::Value::array()) {}

SKPSMTPMessage::~SKPSMTPMessage() {
    if (connectTimer_) connectTimer_->invalidate();
    stopWatchdog();
    cleanUpStreams();
}

const std::vector<int>& SKPSMTPMessage::defaultPorts() {
    static const std::vector<int> ports{587, 465, 25};
    return ports;
}

std::uint32_t SKPSMTPMessage::sendState() const { return dialogue_ ? dialogue_->sendState() : kSMTPIdle; }
bool SKPSMTPMessage::isSecure() const { return dialogue_ && dialogue_->isSecure(); }

std::shared_ptr<SKPSMTPMessage> SKPSMTPMessage::copy() const {
    auto other = create();
    other->delegate_ = delegate_;
    other->fromEmail_ = fromEmail_;
    other->login_ = login_;
    other->parts_ = parts_;
    other->pass_ = pass_;
    other->relayHost_ = relayHost_;
    other->requiresAuth_ = requiresAuth_;
    other->subject_ = subject_;
    other->toEmail_ = toEmail_;
    other->replyToEmail_ = replyToEmail_;
    other->wantsSecure_ = wantsSecure_;
    other->validateSSLChain_ = validateSSLChain_;
    other->ccEmail_ = ccEmail_;
    other->bccEmail_ = bccEmail_;
    return other;
}

std::vector<std::string> SKPSMTPMessage::formatAddresses(const std::string& addresses) {
    std::vector<std::string> lines;
    std::string piece;
    auto flush = [&] {
        std::string address = platform::trimWhitespaceAndNewlines(piece);
        piece.clear();
        if (address.empty()) return;
        bool bracketed = address.find_first_of("<>") != std::string::npos;
        lines.push_back(bracketed ? "RCPT TO:" + address + "\r\n" : "RCPT TO:<" + address + ">\r\n");
    };
    for (char c : addresses) {
        if (c == ';' || c == ',')
            flush();
        else
            piece += c;
    }
    flush();
    return lines;
}

bool SKPSMTPMessage::send() {
    platform::assertThat(sendState() == kSMTPIdle && !reported_, "Message has already been sent!");
    if (requiresAuth_) {
        platform::assertThat(!login_.empty(), "auth requires login");
        platform::assertThat(!pass_.empty(), "auth requires pass");
    }
    platform::assertThat(!relayHost_.empty(), "send requires relayHost");
    platform::assertThat(!subject_.empty(), "send requires subject");
    platform::assertThat(!fromEmail_.empty(), "send requires fromEmail");
    platform::assertThat(!toEmail_.empty(), "send requires toEmail");
    platform::assertThat(parts_.count() > 0, "send requires parts");

    auto self = shared_from_this();
    for (const std::string* address : {&fromEmail_, &toEmail_, &replyToEmail_, &ccEmail_, &bccEmail_}) {
        if (holdsLineBreak(*address)) {
            finishFailed(smtpError(SMTPFailure::AddressWithLineBreak));
            return false;
        }
    }
    if (relayPorts_.empty()) {
        finishFailed(smtpError(SMTPFailure::ConnectionFailed));
        return false;
    }
    int port = std::uint16_t(relayPorts_.front());
    relayPorts_.erase(relayPorts_.begin());

    std::weak_ptr<SKPSMTPMessage> weak = self;
    connectTimer_ = platform::Timer::scheduled(connectTimeout_, false, [weak](platform::Timer&) {
        if (auto message = weak.lock()) message->connectionConnectedCheck();
    });
    platform::SocketStream::getStreamsToHostNamed(relayHost_, port, &inputStream_, &outputStream_);
    if (!inputStream_ || !outputStream_) {
        connectTimer_->invalidate();
        connectTimer_ = nullptr;
        cleanUpStreams();
        finishFailed(smtpError(SMTPFailure::ConnectionFailed));
        return false;
    }

    SMTPDialogueOptions options;
    options.login = login_;
    options.pass = pass_;
    options.fromEmail = fromEmail_;
    for (const std::string* list : {&toEmail_, &ccEmail_, &bccEmail_})
        for (auto& line : formatAddresses(*list)) options.recipientCommands.push_back(std::move(line));
    options.requiresAuth = requiresAuth_;
    options.wantsSecure = wantsSecure_;
    dialogue_.emplace(std::move(options));
    dialogue_->setSendState(kSMTPConnecting);
    output_.clear();
    outputOffset_ = 0;

    inputStream_->setEventHandler([weak](platform::Stream&, platform::StreamEvent event) {
        if (auto message = weak.lock()) message->handleInputEvent(event);
    });
    outputStream_->setEventHandler([weak](platform::Stream&, platform::StreamEvent event) {
        if (auto message = weak.lock()) message->handleOutputEvent(event);
    });
    auto& loop = platform::RunLoop::current();
    inputStream_->scheduleInRunLoop(loop, platform::kCommonModes);
    outputStream_->scheduleInRunLoop(loop, platform::kCommonModes);
    inputStream_->open();
    outputStream_->open();
    return true;
}

void SKPSMTPMessage::connectionConnectedCheck() {
    auto self = shared_from_this();
    connectTimer_ = nullptr;
    if (sendState() == kSMTPConnecting) tryNextPortAfterFailedConnect();
}

void SKPSMTPMessage::tryNextPortAfterFailedConnect() {
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_ = nullptr;
    stopWatchdog();
    cleanUpStreams();
    dialogue_.reset();
    send();
}

void SKPSMTPMessage::handleInputEvent(platform::StreamEvent event) {
    if (reported_) return;
    auto self = shared_from_this();
    switch (event) {
        case platform::StreamEvent::HasBytesAvailable:
            readAvailable();
            break;
        case platform::StreamEvent::EndEncountered:
            endConnection(smtpError(SMTPFailure::ConnectionInterrupted));
            break;
        case platform::StreamEvent::ErrorOccurred:
            handleOutputEvent(event);
            break;
        default:
            break;
    }
}

void SKPSMTPMessage::handleOutputEvent(platform::StreamEvent event) {
    if (reported_) return;
    auto self = shared_from_this();
    if (event == platform::StreamEvent::HasSpaceAvailable) {
        writeQueued();
    } else if (event == platform::StreamEvent::ErrorOccurred) {
        // A port that cannot be reached is passed over like one that does not greet.
        if (sendState() == kSMTPConnecting) return tryNextPortAfterFailedConnect();
        endConnection(streamError());
    }
}

void SKPSMTPMessage::readAvailable() {
    std::uint8_t buffer[kReadChunk];
    std::string received;
    while (inputStream_) {
        long n = inputStream_->read(buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(reinterpret_cast<const char*>(buffer), std::size_t(n));
    }
    if (received.empty() || !dialogue_) return;
    bool sawLine = false;
    std::weak_ptr<SKPSMTPMessage> weak = weak_from_this();
    auto steps = dialogue_->receive(received, [&](std::uint32_t state) {
        sawLine = true;
        stopWatchdog();
        if (auto d = delegate_.lock()) d->messageState(*this, state);
    });
    if (reported_) return;  // the delegate gave up on the message while hearing a state
    perform(steps);
    if (reported_ || !sawLine || !inputStream_) return;
    // The client waits again: for the data's verdict long, for anything else short.
    if (sendState() == kSMTPWaitingSendSuccess)
        noteDataProgress();
    else if (sendState() != kSMTPConnecting)
        startShortWatchdog();
}

void SKPSMTPMessage::perform(const std::vector<SMTPStep>& steps) {
    for (const SMTPStep& step : steps) {
        if (reported_) return;
        switch (step.kind) {
            case SMTPStep::Kind::Write:
                queueOutput(step.text);
                break;
            case SMTPStep::Kind::StartTLS: {
                platform::SSLSettings settings;
                settings.validatesCertificateChain = validateSSLChain_;
                settings.peerName = relayHost_;
                inputStream_->setSSLSettings(settings);
                outputStream_->setSSLSettings(settings);
                break;
            }
            case SMTPStep::Kind::SendMessageData: {
                SMTPMessageHeaders headers{fromEmail_, toEmail_, replyToEmail_, ccEmail_, subject_, relayHost_};
                std::string id = platform::replaceOccurrences(platform::uuidString(), "-", "");
                messageData_.emplace(headers, parts_, platform::Date::now(), id);
                dataStillGoing_ = true;
                writeQueued();
                break;
            }
            case SMTPStep::Kind::Complete:
                stopWatchdog();
                cleanUpStreams();
                finishSent();
                return;
            case SMTPStep::Kind::Fail:
                stopWatchdog();
                cleanUpStreams();
                finishFailed(step.error);
                return;
        }
    }
}

void SKPSMTPMessage::queueOutput(std::string bytes) {
    output_ += bytes;
    writeQueued();
}

void SKPSMTPMessage::writeQueued() {
    // The message data is made one piece per pass of the run loop, and a pass writes at
    // most that piece: a large message never holds the loop for long.
    bool madePiece = false;
    bool wrote = false;
    while (outputStream_ && outputStream_->hasSpaceAvailable()) {
        if (outputOffset_ == output_.size()) {
            output_.clear();  // keeps its room for the next piece
            outputOffset_ = 0;
            if (!messageData_ || madePiece) break;
            messageData_->appendNextPiece(output_);
            if (messageData_->finished()) messageData_.reset();
            madePiece = true;
        }
        long n = outputStream_->write(reinterpret_cast<const std::uint8_t*>(output_.data()) + outputOffset_,
                                      output_.size() - outputOffset_);
        // A failed write is heard as the streams' error event, after what the server said
        // before it (a refusal that explains the hang-up).
        if (n <= 0) break;
        outputOffset_ += std::size_t(n);
        wrote = true;
    }
    if (dataStillGoing_ && !messageData_ && outputOffset_ == output_.size()) {
        dataStillGoing_ = false;
        dialogue_->dataSent();
    }
    if (wrote && sendState() == kSMTPWaitingSendSuccess) noteDataProgress();
    // Everything made so far went, and the stream has room for more: the next piece is
    // made on the next pass (the stream will not say it has space, as it was never full).
    if (outputStream_ && messageData_ && outputOffset_ == output_.size() && outputStream_->hasSpaceAvailable())
        continueWritingLater();
}

void SKPSMTPMessage::continueWritingLater() {
    if (continuationPosted_) return;
    continuationPosted_ = true;
    std::weak_ptr<SKPSMTPMessage> weak = weak_from_this();
    platform::RunLoop::current().post(
        [weak] {
            auto message = weak.lock();
            if (!message) return;
            message->continuationPosted_ = false;
            if (!message->reported_) message->writeQueued();
        },
        {platform::kCommonModes});
}

void SKPSMTPMessage::startShortWatchdog() { startWatchdog(kShortWatchdogSeconds, &SKPSMTPMessage::connectionWatchdog); }

void SKPSMTPMessage::noteDataProgress() {
    dataProgressDate_ = platform::Clock::now();
    unsentDataBytes_ = outputStream_ ? outputStream_->unsentByteCount() : 0;
    startWatchdog(kDataProgressCheckSeconds, &SKPSMTPMessage::checkDataProgress);
}

void SKPSMTPMessage::checkDataProgress() {
    if (reported_) return;
    auto self = shared_from_this();
    watchdogTimer_ = nullptr;
    std::size_t unsent = outputStream_ ? outputStream_->unsentByteCount() : 0;
    double now = platform::Clock::now();
    if (unsent != unsentDataBytes_) {
        unsentDataBytes_ = unsent;
        dataProgressDate_ = now;
    }
    double silence = now - dataProgressDate_;
    // The whole data, final "." included, is with the server: nothing moves any more, and
    // only its verdict is awaited.
    if (!dataStillGoing_ && unsent == 0)
        return startWatchdog(std::max(0.0, kVerdictWaitSeconds - silence), &SKPSMTPMessage::connectionWatchdog);
    if (silence >= kLongWatchdogSeconds) return connectionWatchdog();
    startWatchdog(std::min(kDataProgressCheckSeconds, kLongWatchdogSeconds - silence), &SKPSMTPMessage::checkDataProgress);
}

void SKPSMTPMessage::startWatchdog(double seconds, void (SKPSMTPMessage::*fired)()) {
    stopWatchdog();
    std::weak_ptr<SKPSMTPMessage> weak = weak_from_this();
    watchdogTimer_ = platform::Timer::scheduled(seconds, false, [weak, fired](platform::Timer&) {
        if (auto message = weak.lock()) (message.get()->*fired)();
    });
}

void SKPSMTPMessage::stopWatchdog() {
    if (watchdogTimer_) watchdogTimer_->invalidate();
    watchdogTimer_ = nullptr;
}

void SKPSMTPMessage::connectionWatchdog() {
    if (reported_) return;
    auto self = shared_from_this();
    watchdogTimer_ = nullptr;
    endConnection(smtpError(SMTPFailure::Timeout));
}

void SKPSMTPMessage::endConnection(const platform::Error& error) {
    stopWatchdog();
    cleanUpStreams();
    if (dialogue_)
        perform(dialogue_->connectionEnded(error));
    else
        finishFailed(error);
}

void SKPSMTPMessage::cleanUpStreams() {
    // A message given up while its data goes out must not be completed by the server from
    // data still queued, nor the rest of the data be read as commands: the connection is
    // reset, which drops what was not sent yet.
    if (sendState() == kSMTPWaitingSendSuccess && outputStream_) outputStream_->closeWithReset();
    for (platform::Stream* stream : {static_cast<platform::Stream*>(inputStream_.get()),
                                     static_cast<platform::Stream*>(outputStream_.get())}) {
        if (!stream) continue;
        stream->setEventHandler(nullptr);
        stream->close();
        stream->removeFromRunLoop(platform::RunLoop::current(), platform::kCommonModes);
    }
    inputStream_ = nullptr;
    outputStream_ = nullptr;
    output_.clear();
    outputOffset_ = 0;
    messageData_.reset();
    dataStillGoing_ = false;
}

platform::Error SKPSMTPMessage::streamError() const {
    platform::Error error;
    if (outputStream_) error = outputStream_->streamError();
    if (!error.isSet() && inputStream_) error = inputStream_->streamError();
    return error.isSet() && !isHangUp(error) ? error : smtpError(SMTPFailure::ConnectionInterrupted);
}

void SKPSMTPMessage::finishSent() {
    if (reported_) return;
    reported_ = true;
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_ = nullptr;
    if (auto d = delegate_.lock()) d->messageSent(*this);
}

void SKPSMTPMessage::finishFailed(const platform::Error& error) {
    if (reported_) return;
    reported_ = true;
    if (connectTimer_) connectTimer_->invalidate();
    connectTimer_ = nullptr;
    stopWatchdog();
    if (auto d = delegate_.lock()) d->messageFailedError(*this, error);
}
