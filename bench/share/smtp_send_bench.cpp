// Our SMTP client against Python's smtplib: the same 5 MB photo message (the e-mail
// screen's text and Base64 photo parts) to the same aiosmtpd server on loopback, one new
// connection, login and send per iteration. While ours sends, a 1 ms repeating timer on
// the main loop measures the longest stretch the loop went without serving it
// (longest_stall_ms, wall time) and the most CPU time the main thread spent in one such
// stretch (longest_busy_ms: the part of a stall that is the client's own work, whatever
// the machine's load).
//   cmake --preset release && cmake --build --preset release -j3 --target smtp_send_bench
//   build/release/bench/share/smtp_send_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

#include "bench/support/run_benchmarks.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "src/share/smtp/base64_additions.h"
#include "src/share/smtp/skpsmtp_message.h"
#include "tests/support/net/smtp_peer.h"

extern char** environ;

namespace {

constexpr std::size_t kPhotoBytes = 5 * 1024 * 1024;

testsupport::SMTPPeer& peer() {
    static testsupport::SMTPPeer server;
    return server;
}

const platform::Value& parts() {
    static const platform::Value value = [] {
        platform::Data photo(kPhotoBytes);
        std::mt19937 random(7);
        for (auto& byte : photo) byte = std::uint8_t(random());
        return platform::Value::array(
            {platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, "text/plain"},
                                          {kSKPSMTPPartContentTransferEncodingKey, "8bit"},
                                          {kSKPSMTPPartMessageKey, "A photo of the flood.\nDevice ID:bench"}}),
             platform::Value::dictionary(
                 {{kSKPSMTPPartContentTypeKey, "image/jpeg;\r\n\tx-unix-mode=0644;\r\n\tname=\"selected_picture.jpg\""},
                  {kSKPSMTPPartContentDispositionKey, "attachment;\r\n\tfilename=\"selected_picture.jpg\""},
                  {kSKPSMTPPartContentTransferEncodingKey, "base64"},
                  {kSKPSMTPPartMessageKey, encodeWrappedBase64ForData(photo)}})});
    }();
    return value;
}

// CPU time of the calling thread: a stall in which the main thread itself was busy, as
// opposed to one where a loaded machine gave its core to another process.
double mainThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class Result : public SKPSMTPMessageDelegate {
public:
    void messageSent(SKPSMTPMessage&) override { done = sent = true; }
    void messageFailedError(SKPSMTPMessage&, const platform::Error& e) override {
        done = true;
        error = e.description();
    }
    bool done = false, sent = false;
    std::string error;
};

void OursSend5MB(benchmark::State& state) {
    if (peer().port() <= 0) return state.SkipWithError(peer().startError().c_str());
    parts();
    auto& loop = platform::RunLoop::main();
    double longestStall = 0, longestBusy = 0;
    for (auto _ : state) {
        auto result = std::make_shared<Result>();
        auto message = SKPSMTPMessage::create();
        message->setRelayHost("127.0.0.1");
        message->setRelayPorts({peer().port()});
        message->setFromEmail("newsdesk@example.com");
        message->setToEmail("tips@example.com");
        message->setRequiresAuth(true);
        message->setLogin("newsdesk");
        message->setPass("s3cret");
        message->setSubject("Corvalo Message");
        message->setParts(parts());
        message->setDelegate(result);
        auto last = std::chrono::steady_clock::now();
        double lastBusy = mainThreadSeconds();
        auto watch = platform::Timer::scheduled(0.001, true, [&](platform::Timer&) {
            auto now = std::chrono::steady_clock::now();
            double busy = mainThreadSeconds();
            longestStall = std::max(longestStall, std::chrono::duration<double>(now - last).count());
            longestBusy = std::max(longestBusy, busy - lastBusy);
            last = now;
            lastBusy = busy;
        });
        message->send();
        loop.runUntil([&] { return result->done; }, 120);
        watch->invalidate();
        if (!result->sent) return state.SkipWithError(("not sent: " + result->error).c_str());
    }
    state.counters["longest_stall_ms"] = longestStall * 1000;
    state.counters["longest_busy_ms"] = longestBusy * 1000;
    state.SetBytesProcessed(std::int64_t(state.iterations() * kPhotoBytes));
}

// smtplib runs in one Python process for the whole benchmark; each iteration asks it for
// one send over its standard input and waits for its "done".
struct SmtplibPeer {
    SmtplibPeer() {
        auto data = smtpMessageData({"newsdesk@example.com", "tips@example.com", "", "", "Corvalo Message", "127.0.0.1"},
                                    parts(), platform::Date{0}, "0123456789abcdef0123456789abcdef");
        data.resize(data.size() - 3);  // smtplib writes the final "." itself
        char path[] = "/tmp/varnex-smtplib-XXXXXX";
        int fd = ::mkstemp(path);
        messagePath = path;
        [[maybe_unused]] auto n = ::write(fd, data.data(), data.size());
        ::close(fd);
        std::string port = std::to_string(peer().port());
        std::vector<std::string> args = {"/usr/bin/python3", SMTPLIB_PEER_SCRIPT, "127.0.0.1", port, messagePath,
                                         "newsdesk", "s3cret", "newsdesk@example.com", "tips@example.com"};
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toPeer = ::fdopen(in[1], "w");
        fromPeer = ::fdopen(out[0], "r");
    }
    ~SmtplibPeer() {
        if (toPeer) std::fclose(toPeer);
        if (fromPeer) std::fclose(fromPeer);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        std::remove(messagePath.c_str());
    }
    bool sendOnce() {
        if (pid <= 0 || std::fputs("send\n", toPeer) < 0 || std::fflush(toPeer) != 0) return false;
        char line[64];
        return std::fgets(line, sizeof line, fromPeer) && std::string(line) == "done\n";
    }
    pid_t pid = -1;
    std::FILE* toPeer = nullptr;
    std::FILE* fromPeer = nullptr;
    std::string messagePath;
};

void PeerSmtplibSend5MB(benchmark::State& state) {
    if (peer().port() <= 0) return state.SkipWithError(peer().startError().c_str());
    static SmtplibPeer smtplib;
    for (auto _ : state)
        if (!smtplib.sendOnce()) return state.SkipWithError("smtplib did not send");
    state.SetBytesProcessed(std::int64_t(state.iterations() * kPhotoBytes));
}

BENCHMARK(OursSend5MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeerSmtplibSend5MB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_repetitions=3"})) return 1;
    reporter.printRatios("\nratio (ours / smtplib, lower is better):", {{"OursSend5MB", "PeerSmtplibSend5MB"}});
    return 0;
}
