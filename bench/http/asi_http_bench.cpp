// The HTTP client against curl on loopback, in the same run and against the same server:
// a 100 MB body (plain, and gzip inflated by the client) into memory (curl: to /dev/null)
// and into a file (both), and 1,000 small requests on a kept-alive connection. The client runs as applications use it (startAsynchronous,
// callbacks on the main thread); curl runs as a command (one process per benchmark
// iteration, all 1,000 small requests in one process, so its start-up is paid once).
// After the table: curl's time / the client's time (higher is better; the goal is 0.8).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ratio_report.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "src/http/asi_http_request.h"

namespace {

constexpr std::size_t kBigBody = 100u * 1024 * 1024;
constexpr int kSmallRequests = 1000;

std::string textBody(std::size_t n) {
    // Text-like and compressible, as feeds and pages are (but not a single repeated byte).
    static const char* words[] = {"feed ", "entry ", "title ", "<item>", "</item>\n", "link ", "2026 ", "news "};
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; s.size() < n; ++i) s += words[(i * 2654435761u >> 7) % 8];
    s.resize(n);
    return s;
}

std::string gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A small kept-alive HTTP/1.1 server on 127.0.0.1: one thread per connection, fixed
// responses by path. Both clients talk to the same one.
class BenchServer {
public:
    BenchServer() {
        plain_ = textBody(kBigBody);
        packed_ = gzip(plain_);
        small_ = textBody(512);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::size_t plainSize() const { return plain_.size(); }

private:
    void acceptLoop() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }

    static bool sendAll(int fd, const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= std::size_t(k);
        }
        return true;
    }

    void serve(int fd) {
        std::string in;
        char buf[16384];
        for (;;) {
            std::size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                ssize_t k = ::recv(fd, buf, sizeof buf, 0);
                if (k <= 0) return (void)::close(fd);
                in.append(buf, std::size_t(k));
            }
            std::string head = in.substr(0, end);
            in.erase(0, end + 4);
            std::size_t sp = head.find(' ');
            std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
            path = path.substr(0, path.find('?'));
            const std::string* body = &small_;
            std::string extra;
            if (path == "/big") body = &plain_;
            if (path == "/big.gz") {
                body = &packed_;
                extra = "Content-Encoding: gzip\r\n";
            }
            std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra +
                                   "Content-Length: " + std::to_string(body->size()) + "\r\n\r\n";
            if (body->size() < 65536) response += *body;
            if (!sendAll(fd, response.data(), response.size())) return (void)::close(fd);
            if (body->size() >= 65536 && !sendAll(fd, body->data(), body->size())) return (void)::close(fd);
        }
    }

    std::string plain_, packed_, small_;
    int listener_ = -1;
    int port_ = 0;
};

BenchServer& server() {
    static BenchServer* s = new BenchServer;
    return *s;
}

class DoneDelegate : public ASIHTTPRequestDelegate {
public:
    void requestFinished(const std::shared_ptr<ASIHTTPRequest>&) override { done = true; }
    void requestFailed(const std::shared_ptr<ASIHTTPRequest>& r) override {
        done = true;
        failed = true;
        std::fprintf(stderr, "request failed: %s\n", r->error().description().c_str());
    }
    bool done = false;
    bool failed = false;
};

// A scratch home for downloads into files (both clients write into the same folder).
const std::string& scratchHome() {
    static std::string* home = [] {
        char pattern[] = "/tmp/asi_http_bench.XXXXXX";
        std::string root = ::mkdtemp(pattern);
        platform::Sandbox::configure({root + "/bundle", root + "/home", root + "/device"});
        return new std::string(root + "/home");
    }();
    return *home;
}

std::string downloadPath(const char* name) { return platform::joinPath(scratchHome(), std::string("Documents/") + name); }

// One asynchronous request, waited for on the main loop.
std::shared_ptr<ASIHTTPRequest> fetch(const std::string& url, const std::shared_ptr<DoneDelegate>& delegate,
                                      const std::string& destination = {}) {
    delegate->done = false;
    auto request = ASIHTTPRequest::requestWithURL(platform::URL::URLWithString(url));
    request->setDownloadDestinationPath(destination);
    request->setDelegate(delegate);
    request->startAsynchronous();
    platform::RunLoop::main().runUntil([&] { return delegate->done; }, 600);
    return request;
}

void runCurl(benchmark::State& state, const std::string& arguments) {
    std::string command = "curl -s -o /dev/null " + arguments + " > /dev/null";
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
}

void ClientDownload100MB(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    for (auto _ : state) {
        auto request = fetch(server().url("/big"), delegate);
        if (delegate->failed || !request->rawResponseData() || request->rawResponseData()->size() != kBigBody)
            state.SkipWithError("wrong body");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void CurlDownload100MB(benchmark::State& state) {
    for (auto _ : state) runCurl(state, "'" + server().url("/big") + "'");
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void ClientDownload100MBGzip(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    for (auto _ : state) {
        auto request = fetch(server().url("/big.gz"), delegate);
        auto body = request->responseData();  // inflated, as the caller reads it
        if (delegate->failed || !body || body->size() != kBigBody) state.SkipWithError("wrong body");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void CurlDownload100MBGzip(benchmark::State& state) {
    for (auto _ : state) runCurl(state, "--compressed '" + server().url("/big.gz") + "'");
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void ClientDownload100MBToFile(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    std::string destination = downloadPath("client.bin");
    for (auto _ : state) {
        fetch(server().url("/big"), delegate, destination);
        if (delegate->failed || platform::fileSize(destination).value_or(0) != kBigBody) state.SkipWithError("wrong file");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void CurlDownload100MBToFile(benchmark::State& state) {
    std::string destination = downloadPath("curl.bin");
    for (auto _ : state) {
        if (std::system(("curl -s -o '" + destination + "' '" + server().url("/big") + "'").c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void ClientDownload100MBGzipToFile(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    std::string destination = downloadPath("client.txt");
    for (auto _ : state) {
        fetch(server().url("/big.gz"), delegate, destination);
        if (delegate->failed || platform::fileSize(destination).value_or(0) != kBigBody) state.SkipWithError("wrong file");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void CurlDownload100MBGzipToFile(benchmark::State& state) {
    std::string destination = downloadPath("curl.txt");
    for (auto _ : state) {
        if (std::system(("curl -s --compressed -o '" + destination + "' '" + server().url("/big.gz") + "'").c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBigBody));
}

void ClientSmallKeptAlive(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    for (auto _ : state) {
        for (int i = 0; i < kSmallRequests; ++i) {
            auto request = fetch(server().url("/small?" + std::to_string(i)), delegate);
            if (delegate->failed) state.SkipWithError("request failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

void CurlSmallKeptAlive(benchmark::State& state) {
    for (auto _ : state) runCurl(state, "'" + server().url("/small?[1-" + std::to_string(kSmallRequests) + "]") + "'");
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

BENCHMARK(ClientDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ClientDownload100MBGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlDownload100MBGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ClientDownload100MBToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlDownload100MBToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ClientDownload100MBGzipToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlDownload100MBGzipToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ClientSmallKeptAlive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CurlSmallKeptAlive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    server();  // builds the bodies before anything is timed
    scratchHome();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.printRatios("\nspeed relative to curl (curl time / client time, higher is better, goal >= 0.8):",
                         {
                             {"ClientDownload100MB", "CurlDownload100MB"},
                             {"ClientDownload100MBGzip", "CurlDownload100MBGzip"},
                             {"ClientDownload100MBToFile", "CurlDownload100MBToFile"},
                             {"ClientDownload100MBGzipToFile", "CurlDownload100MBGzipToFile"},
                             {"ClientSmallKeptAlive", "CurlSmallKeptAlive"},
                         },
                         bench::RatioReporter::Direction::PeerOverOurs);
    return 0;
}
