#pragma once
// In-process HTTP servers on 127.0.0.1 for tests: a fake of a remote service with a route table
// and a request log, and a "black hole" that accepts connections and never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "TestCertificate.hpp"

namespace kovra::test {

class FakeServer {
public:
    struct Logged {
        std::string method;
        std::string path;   // without the query
        std::string target; // as sent, with the query
        httplib::Headers headers;
        std::string body;                          // empty for multipart bodies: see files
        std::vector<httplib::MultipartFormData> files; // the parts of a multipart body, as the server parsed them
        int remotePort = 0;

        bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
        std::string header(const std::string& name) const
        {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Serves https with TestCertificate::loopback() instead of plain http.
    struct TLS {};

    FakeServer() : server_(std::make_unique<httplib::Server>()) { start(); }
    explicit FakeServer(TLS)
        : server_(std::make_unique<httplib::SSLServer>(TestCertificate::loopback().certificate.get(),
                                                       TestCertificate::loopback().key.get()))
        , scheme_("https")
    {
        start();
    }
    ~FakeServer()
    {
        server_->stop();
        thread_.join();
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "") const
    {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Answers `method` requests to exactly `path` (no query) with the handler.
    void on(const std::string& method, const std::string& path, Handler handler)
    {
        std::lock_guard lock(mutex_);
        routes_[method + " " + path] = std::move(handler);
    }
    // Forgets every route of on() and reply(): the mounted route table answers again.
    void clearRoutes()
    {
        std::lock_guard lock(mutex_);
        routes_.clear();
    }
    // Answers every request that no route of on() or reply() takes (a mounted route table).
    void fallback(Handler handler)
    {
        std::lock_guard lock(mutex_);
        fallback_ = std::move(handler);
    }
    // A fixed answer.
    void reply(const std::string& method, const std::string& path, int status, std::string body,
               std::string contentType = "application/json")
    {
        on(method, path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, contentType.c_str());
        });
    }

    // A server that trickles: answers `method` requests to `path` with status 200 and `piece`,
    // again and again, `pause` apart, `pieces` times in all (each piece keeps an idle timeout
    // away, while the whole answer takes pieces × pause). Stops early once the client has gone.
    void trickle(const std::string& method, const std::string& path, std::string piece,
                 std::chrono::milliseconds pause, int pieces, std::string contentType = "application/octet-stream")
    {
        on(method, path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            response.set_chunked_content_provider(contentType, [=](size_t offset, httplib::DataSink& sink) {
                if (offset >= piece.size() * static_cast<size_t>(pieces)) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(pause);
                return sink.is_writable() && sink.write(piece.data(), piece.size());
            });
        });
    }

    std::vector<Logged> requests() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    Logged last() const
    {
        std::lock_guard lock(mutex_);
        return log_.empty() ? Logged{} : log_.back();
    }
    // The last request to one route: a page may read back at once after what a test looks at.
    Logged last(const std::string& method, const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        for (auto it = log_.rbegin(); it != log_.rend(); ++it)
            if (it->method == method && it->path == path) return *it;
        return Logged{};
    }

private:
    void start()
    {
        auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                std::vector<httplib::MultipartFormData> files;
                for (const auto& [name, file] : request.files) files.push_back(file);
                log_.push_back({request.method, request.path, request.target, request.headers, request.body,
                                std::move(files), request.remote_port});
                auto it = routes_.find(request.method + " " + request.path);
                if (it != routes_.end()) handler = it->second;
                else handler = fallback_;
            }
            if (handler) handler(request, response);
            else response.status = 404;
        };
        server_->Get(".*", dispatch);
        server_->Post(".*", dispatch);
        server_->Put(".*", dispatch);
        server_->Patch(".*", dispatch);
        server_->Delete(".*", dispatch);
        server_->Options(".*", dispatch);
        server_->set_tcp_nodelay(true); // no 40 ms Nagle/delayed-ACK stalls between tests' requests
        server_->set_keep_alive_max_count(1000);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only reaches a server that has started listening.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_ = "http";
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
    std::vector<Logged> log_;
};

// Accepts connections and never sends a byte: requests to it can only end by timeout or cancel.
class BlackHole {
public:
    BlackHole()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stopping_) {
                int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) break;
                std::lock_guard lock(mutex_);
                clients_.push_back(client);
                accepted_.notify_all();
            }
        });
    }
    ~BlackHole()
    {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int client : clients_) ::close(client);
    }
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Waits until `count` connections have been taken (a client's request is then on its way or
    // waiting for an answer); false if not within the deadline.
    bool accepted(int count = 1, std::chrono::milliseconds deadline = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        return accepted_.wait_for(lock, deadline, [&] { return static_cast<int>(clients_.size()) >= count; });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable accepted_;
    std::vector<int> clients_;
};

} // namespace kovra::test
