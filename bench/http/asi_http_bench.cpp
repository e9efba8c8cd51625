// The HTTP client against curl on loopback, in the same run and against the same server:
// a 100 MB body (plain, and gzip inflated by the client) into memory and into a file, and
// 1,000 small requests on a kept-alive connection. The client runs as applications use it
// (startAsynchronous, callbacks on the main thread).
//
// Two peers. The curl command (one process per benchmark iteration; all 1,000 small
// requests in one process, so its start-up is paid once) writes the in-memory cases to
// /dev/null, so it never keeps the body: it is the peer for the files, and only a bound
// for the rest. The curl library in this same process, one handle reused (kept-alive), its
// write callback appending to a fresh buffer per request, is the peer that keeps the body
// in memory as the client does (it reserves an announced length, as a careful caller
// would; an inflated body grows as it comes).
//
// Every benchmark runs one untimed warm-up iteration (the first touch of a process's fresh
// memory costs far more than any later one on a virtual machine), repetitions are
// interleaved at random so a change in the machine's load falls on both sides alike, and
// the ratios after the table are of the medians: curl's time / the client's time (higher
// is better; the goal is 0.8).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <curl/curl.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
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

// One untimed warm-up iteration, then the timed ones. `once` runs one iteration and
// answers what went wrong, or nullptr.
template <class Once>
void measure(benchmark::State& state, Once once, std::int64_t bytes, std::int64_t items = 0) {
    if (const char* error = once()) return state.SkipWithError(error);
    for (auto _ : state)
        if (const char* error = once()) state.SkipWithError(error);
    if (bytes > 0) state.SetBytesProcessed(state.iterations() * bytes);
    if (items > 0) state.SetItemsProcessed(state.iterations() * items);
}

const char* runCurl(const std::string& arguments, const std::string& output = "/dev/null") {
    std::string command = "curl -s -o '" + output + "' " + arguments + " > /dev/null";
    return std::system(command.c_str()) == 0 ? nullptr : "curl failed";
}

// One easy handle of the curl library for a whole benchmark, so its connection is kept
// alive across requests as the client's is. Each request's body goes into a fresh buffer.
class LibcurlPeer {
public:
    LibcurlPeer() : handle_(curl_easy_init()) {
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &LibcurlPeer::append);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    }
    ~LibcurlPeer() { curl_easy_cleanup(handle_); }
    LibcurlPeer(const LibcurlPeer&) = delete;
    LibcurlPeer& operator=(const LibcurlPeer&) = delete;

    // The body of `url` (inflated when `gzip`), or nothing when the transfer failed.
    std::optional<std::vector<std::uint8_t>> fetch(const std::string& url, bool gzip = false) {
        body_ = {};
        gzip_ = gzip;
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, gzip ? "gzip" : nullptr);
        if (curl_easy_perform(handle_) != CURLE_OK) return std::nullopt;
        return std::move(body_);
    }

private:
    static std::size_t append(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto& peer = *static_cast<LibcurlPeer*>(user);
        std::size_t n = size * count;
        if (peer.body_.empty() && !peer.gzip_) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(peer.handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                peer.body_.reserve(std::size_t(length));
        }
        peer.body_.insert(peer.body_.end(), bytes, bytes + n);
        return n;
    }

    CURL* handle_;
    std::vector<std::uint8_t> body_;
    bool gzip_ = false;
};

void ClientDownload100MB(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    measure(state, [&]() -> const char* {
        auto request = fetch(server().url("/big"), delegate);
        bool ok = !delegate->failed && request->rawResponseData() && request->rawResponseData()->size() == kBigBody;
        return ok ? nullptr : "wrong body";
    }, kBigBody);
}

void LibcurlDownload100MB(benchmark::State& state) {
    LibcurlPeer peer;
    measure(state, [&]() -> const char* {
        auto body = peer.fetch(server().url("/big"));
        return body && body->size() == kBigBody ? nullptr : "wrong body";
    }, kBigBody);
}

void CurlDownload100MB(benchmark::State& state) {
    measure(state, [&] { return runCurl("'" + server().url("/big") + "'"); }, kBigBody);
}

void ClientDownload100MBGzip(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    measure(state, [&]() -> const char* {
        auto request = fetch(server().url("/big.gz"), delegate);
        auto body = request->responseData();  // inflated, as the caller reads it
        return !delegate->failed && body && body->size() == kBigBody ? nullptr : "wrong body";
    }, kBigBody);
}

void LibcurlDownload100MBGzip(benchmark::State& state) {
    LibcurlPeer peer;
    measure(state, [&]() -> const char* {
        auto body = peer.fetch(server().url("/big.gz"), true);
        return body && body->size() == kBigBody ? nullptr : "wrong body";
    }, kBigBody);
}

void CurlDownload100MBGzip(benchmark::State& state) {
    measure(state, [&] { return runCurl("--compressed '" + server().url("/big.gz") + "'"); }, kBigBody);
}

void ClientDownload100MBToFile(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    std::string destination = downloadPath("client.bin");
    measure(state, [&]() -> const char* {
        fetch(server().url("/big"), delegate, destination);
        return !delegate->failed && platform::fileSize(destination).value_or(0) == kBigBody ? nullptr : "wrong file";
    }, kBigBody);
}

void CurlDownload100MBToFile(benchmark::State& state) {
    std::string destination = downloadPath("curl.bin");
    measure(state, [&] { return runCurl("'" + server().url("/big") + "'", destination); }, kBigBody);
}

void ClientDownload100MBGzipToFile(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    std::string destination = downloadPath("client.txt");
    measure(state, [&]() -> const char* {
        fetch(server().url("/big.gz"), delegate, destination);
        return !delegate->failed && platform::fileSize(destination).value_or(0) == kBigBody ? nullptr : "wrong file";
    }, kBigBody);
}

void CurlDownload100MBGzipToFile(benchmark::State& state) {
    std::string destination = downloadPath("curl.txt");
    measure(state, [&] { return runCurl("--compressed '" + server().url("/big.gz") + "'", destination); }, kBigBody);
}

void ClientSmallKeptAlive(benchmark::State& state) {
    auto delegate = std::make_shared<DoneDelegate>();
    measure(state, [&]() -> const char* {
        for (int i = 0; i < kSmallRequests; ++i) {
            fetch(server().url("/small?" + std::to_string(i)), delegate);
            if (delegate->failed) return "request failed";
        }
        return nullptr;
    }, 0, kSmallRequests);
}

void LibcurlSmallKeptAlive(benchmark::State& state) {
    LibcurlPeer peer;
    measure(state, [&]() -> const char* {
        for (int i = 0; i < kSmallRequests; ++i)
            if (!peer.fetch(server().url("/small?" + std::to_string(i)))) return "request failed";
        return nullptr;
    }, 0, kSmallRequests);
}

void CurlSmallKeptAlive(benchmark::State& state) {
    measure(state, [&] { return runCurl("'" + server().url("/small?[1-" + std::to_string(kSmallRequests) + "]") + "'"); },
            0, kSmallRequests);
}

// Five timed iterations per repetition (after measure()'s untimed one), five repetitions.
void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
}

BENCHMARK(ClientDownload100MB)->Apply(configure);
BENCHMARK(LibcurlDownload100MB)->Apply(configure);
BENCHMARK(CurlDownload100MB)->Apply(configure);
BENCHMARK(ClientDownload100MBGzip)->Apply(configure);
BENCHMARK(LibcurlDownload100MBGzip)->Apply(configure);
BENCHMARK(CurlDownload100MBGzip)->Apply(configure);
BENCHMARK(ClientDownload100MBToFile)->Apply(configure);
BENCHMARK(CurlDownload100MBToFile)->Apply(configure);
BENCHMARK(ClientDownload100MBGzipToFile)->Apply(configure);
BENCHMARK(CurlDownload100MBGzipToFile)->Apply(configure);
BENCHMARK(ClientSmallKeptAlive)->Apply(configure);
BENCHMARK(LibcurlSmallKeptAlive)->Apply(configure);
BENCHMARK(CurlSmallKeptAlive)->Apply(configure);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    server();  // builds the bodies before anything is timed
    scratchHome();
    // Repetitions interleaved at random unless the command line says otherwise.
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter, {"--benchmark_enable_random_interleaving=true"})) return 1;

    reporter.printRatios("\nspeed relative to curl (curl time / client time, medians, higher is better, goal >= 0.8):",
                         {
                             {"ClientDownload100MB", "LibcurlDownload100MB"},
                             {"ClientDownload100MB", "CurlDownload100MB"},
                             {"ClientDownload100MBGzip", "LibcurlDownload100MBGzip"},
                             {"ClientDownload100MBGzip", "CurlDownload100MBGzip"},
                             {"ClientDownload100MBToFile", "CurlDownload100MBToFile"},
                             {"ClientDownload100MBGzipToFile", "CurlDownload100MBGzipToFile"},
                             {"ClientSmallKeptAlive", "LibcurlSmallKeptAlive"},
                             {"ClientSmallKeptAlive", "CurlSmallKeptAlive"},
                         },
                         bench::RatioReporter::Direction::PeerOverOurs);
    std::printf("(Libcurl: the curl library in this process, keeping the body in memory; Curl: the curl command,\n"
                " writing to /dev/null in the in-memory cases, a bound rather than a peer there.)\n");
    curl_global_cleanup();
    return 0;
}
