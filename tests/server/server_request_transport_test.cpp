// The shared request steps and the transport against a real HTTP server on 127.0.0.1.
#include "server/server_request_transport.h"

#include "core/url_error.h"
#include "support/async.h"
#include "support/fakes/fake_network_reachability.h"
#include "support/fakes/local_http_server.h"
#include "support/fakes/memory_log_sink.h"
#include "support/fakes/raw_tcp_server.h"
#include "support/module_http_client.h"
#include "support/scoped_environment.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tavrolin;
using namespace std::chrono_literals;
using Case = CaptureWorkflowError::Case;

namespace {

const ServerOperation probe{QStringLiteral("probe"), CaptureWorkflowError(Case::textEditingRequestFailed),
                            CaptureWorkflowError(Case::textEditingInvalidResponse)};

ServerSessionConfiguration fastSession(bool waits = true) {
    ServerSessionConfiguration configuration = ServerSessionConfiguration::textEditing();
    configuration.requestTimeout = 2s;
    configuration.resourceTimeout = 3s;
    configuration.waitsForConnectivity = waits;
    return configuration;
}

// A port on 127.0.0.1 that nothing listens on (until a test starts a server there).
int unusedPort() {
    QTcpServer probeServer;
    if (!probeServer.listen(QHostAddress::LocalHost)) {
        return -1;
    }
    return probeServer.serverPort();
}

std::optional<int> urlErrorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const URLError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The certificate and key of LocalHttpsServer: for 127.0.0.1, valid from 2000 to 2199.
constexpr char testCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQGgAwIBAgIUcbC/OAbMdlkEiCWvftlT3mQ2/BQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTAwMDEwMTAwMDAwMFoYDzIxOTkxMjMx
MDAwMDAwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATSRh97EOvFPeuMsLudtiBwJzwq/lbZlHgw+tZSXtTBF3F9vM4J1EO0
y8+yFBHga9bpq8SxWZUCz3pagr/SIqvKoy8wLTAaBgNVHREEEzARhwR/AAABggls
b2NhbGhvc3QwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiAyGYfC
R6p6gIZOXStYAdAae9MTagKxFveDyMZIh4Vn0wIhANO833MwJcfCuk2HoifHwXAw
6aFId+dBNV3vxKYArBta
-----END CERTIFICATE-----
)";
constexpr char testKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgbFC1Bb4AOjLHHME8
K2OPEufArDQV72YBrUEUrQKIdn+hRANCAATSRh97EOvFPeuMsLudtiBwJzwq/lbZ
lHgw+tZSXtTBF3F9vM4J1EO0y8+yFBHga9bpq8SxWZUCz3pagr/SIqvK
-----END PRIVATE KEY-----
)";

// An HTTPS server on 127.0.0.1, served from the test's own event loop, whose certificate the
// test process trusts while it lives (transports made meanwhile trust it alone). Each request's path is answered by `answer`, a whole HTTP
// response; the connection closes after it.
class LocalHttpsServer {
public:
    // `trusted` false: the test process does not trust its certificate, as no one would.
    explicit LocalHttpsServer(std::function<QByteArray(const QByteArray& path)> answer, bool trusted = true)
        : answer_(std::move(answer)), trusted_(QSslConfiguration::defaultConfiguration()) {
        const QSslCertificate certificate(QByteArray(testCertificate), QSsl::Pem);
        QSslConfiguration trusting = trusted_;
        if (trusted) {
            trusting.addCaCertificate(certificate);
            HttpClientOptions options;
            options.trustedCertificates = QByteArray(testCertificate);
            trust_.emplace(std::move(options));
        }
        QSslConfiguration::setDefaultConfiguration(trusting);
        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(certificate);
        serving.setPrivateKey(QSslKey(QByteArray(testKey), QSsl::Ec));
        server_.setSslConfiguration(serving);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
        listening_ = server_.listen(QHostAddress::LocalHost);
    }
    ~LocalHttpsServer() { QSslConfiguration::setDefaultConfiguration(trusted_); }
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    bool isListening() const { return listening_; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    int requestCount() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* head = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [head] { delete head; });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, head] {
                *head += socket->readAll();
                if (!head->contains("\r\n\r\n")) {
                    return;
                }
                ++requests_;
                socket->write(answer_(head->split(' ').value(1)));
                socket->disconnectFromHost();
            });
        }
    }

    std::function<QByteArray(const QByteArray&)> answer_;
    std::optional<test::ScopedHttpClient> trust_;
    QSslConfiguration trusted_;  // the default configuration before this server
    QSslServer server_;
    bool listening_ = false;
    int requests_ = 0;
};

// A proxy on 127.0.0.1 that tunnels CONNECT requests to ports of 127.0.0.1, one connection at a
// time, on a thread of its own, and tells which targets it was asked for.
class ConnectProxy {
public:
    ConnectProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, 8) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ConnectProxy() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    QList<QByteArray> targets() const {
        const std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    static bool wait(int descriptor, short events, int milliseconds) {
        pollfd entry{descriptor, events, 0};
        return ::poll(&entry, 1, milliseconds) > 0;
    }

    void run() {
        while (!stopping_) {
            if (!wait(listener_, POLLIN, 20)) {
                continue;
            }
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                tunnel(client);
                ::close(client);
            }
        }
    }

    void tunnel(int client) {
        QByteArray head;
        char buffer[16384];
        while (!head.contains("\r\n\r\n") && head.size() < 8192 && wait(client, POLLIN, 2000)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, n);
        }
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.value(0) != "CONNECT") {
            return;
        }
        const QByteArray target = requestLine.value(1);
        {
            const std::lock_guard lock(mutex_);
            targets_.append(target);
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target.mid(target.lastIndexOf(':') + 1).toInt()));
        if (!target.startsWith("127.0.0.1:") ||
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::send(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n", 28, MSG_NOSIGNAL);
            ::close(server);
            return;
        }
        const QByteArray established = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, established.constData(), established.size(), MSG_NOSIGNAL);
        const QByteArray early = head.mid(head.indexOf("\r\n\r\n") + 4);
        ::send(server, early.constData(), early.size(), MSG_NOSIGNAL);
        for (bool open = true; open && !stopping_;) {
            pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(entries, 2, 5000) <= 0) {
                break;
            }
            for (int side = 0; side < 2 && open; ++side) {
                if (entries[side].revents == 0) {
                    continue;
                }
                const ssize_t n = ::recv(entries[side].fd, buffer, sizeof buffer, 0);
                open = n > 0 && ::send(entries[1 - side].fd, buffer, n, MSG_NOSIGNAL) == n;
            }
        }
        ::close(server);
    }

    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> targets_;
    std::thread thread_;
};

// A listener on [::1]:<port> whose queue of accepted connections is full: the system drops every
// further connection request to it unanswered, as a route that goes nowhere does.
class IPv6BlackHole {
public:
    explicit IPv6BlackHole(int port) {
        listener_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        const int only = 1;
        ::setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0) {
            return;
        }
        // Fill the queue (never accepted), then check that one more request goes unanswered.
        for (int filler = 0; filler < 3; ++filler) {
            fillers_.push_back(connectTo(address));
        }
        const int probe = connectTo(address);
        pollfd entry{probe, POLLOUT, 0};
        holds_ = ::poll(&entry, 1, 300) == 0;
        ::close(probe);
    }
    ~IPv6BlackHole() {
        for (const int filler : fillers_) {
            ::close(filler);
        }
        ::close(listener_);
    }
    IPv6BlackHole(const IPv6BlackHole&) = delete;
    IPv6BlackHole& operator=(const IPv6BlackHole&) = delete;

    bool holds() const { return holds_; }

private:
    static int connectTo(const sockaddr_in6& address) {
        const int descriptor = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd entry{descriptor, POLLOUT, 0};
        ::poll(&entry, 1, 100);
        return descriptor;
    }

    int listener_ = -1;
    std::vector<int> fillers_;
    bool holds_ = false;
};

QByteArray redirectTo(const QString& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location.toUtf8() +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace

TEST(ServerRequestSteps, EveryReceivedStatusIsAnHttpAnswerWithItsOwnLines) {
    test::LocalHttpServer server;
    server.server().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_content("refused " + std::string(request.matches[1]), "text/plain");
    });
    server.start();
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));

    for (const int status : {400, 401, 403, 404, 418, 429, 500, 503}) {
        SCOPED_TRACE(status);
        const QUrl url = server.url(QStringLiteral("/status/%1").arg(status));
        ServerHTTPRequest request = ServerHTTPRequest::getJSON();
        request.url = url;
        const ServerHTTPResponse response = test::await(transport.send(request));
        EXPECT_EQ(response.statusCode, status);
        EXPECT_EQ(response.body, QByteArray("refused ") + QByteArray::number(status));

        test::ScopedLogCapture capture;
        try {
            test::await(performServerRequest(transport, probe, url, QStringLiteral("d"), ServerHTTPRequest::getJSON()));
            ADD_FAILURE() << "no error";
        } catch (const CaptureWorkflowError& error) {
            EXPECT_EQ(error.errorCase(), Case::textEditingRequestFailed);
        }
        const QString bytes = QString::number(response.body.size());
        EXPECT_EQ(
            capture.messages(LogCategory::network),
            QStringList(
                {QStringLiteral("request start operation=probe endpoint=%1 detail=d").arg(url.toString()),
                 QStringLiteral("request response operation=probe status=%1 responseBytes=%2").arg(status).arg(bytes),
                 QStringLiteral("request invalid response operation=probe reason=http_status_%1 responseBytes=%2")
                     .arg(status)
                     .arg(bytes)}));
    }
}

TEST(ServerRequestSteps, ARefusedConnectionIsATransportFailureWithoutAResponseLine) {
    const int port = unusedPort();
    ASSERT_GT(port, 0);
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    test::ScopedLogCapture capture;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    EXPECT_THROW(
        test::await(performServerRequest(transport, probe, url, QStringLiteral("d"), ServerHTTPRequest::getJSON())),
        CaptureWorkflowError);
    const QStringList lines = capture.messages(LogCategory::network);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "request failed operation=probe errorType=Tavrolin.URLError message=url_error_code=-1004");
}

TEST(ServerTransportConnectivity, ASystemThatSaysDisconnectedDoesNotHoldBackAWorkingRequest) {
    test::LocalHttpServer server;
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    server.start();
    auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
    ServerSessionConfiguration configuration = fastSession();
    configuration.resourceTimeout = 10s;
    ServerRequestTransport transport(configuration, reachability);
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();
    request.url = server.url("/ok");

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(reachability->waits(), 0);
}

TEST(ServerTransportConnectivity, AnOfflineFailureWaitsForTheNetworkOnlyWhereTheSystemReportsNone) {
    const int port = unusedPort();
    ASSERT_GT(port, 0);
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(port));

    {
        SCOPED_TRACE("the network comes back: the request is tried once more and answered");
        test::LocalHttpServer server;  // outlives the transport's connection
        server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
        ServerRequestTransport transport(fastSession(), reachability);
        QTimer::singleShot(150ms, [&] {
            server.start(port);
            reachability->setDisconnected(false);
        });
        EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
        EXPECT_EQ(reachability->waits(), 1);
        EXPECT_EQ(server.requestCount(), 1);
    }
    {
        SCOPED_TRACE("the network stays away: not connected once the resource time is over");
        auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
        ServerSessionConfiguration configuration = fastSession();
        configuration.resourceTimeout = 300ms;
        ServerRequestTransport transport(configuration, reachability);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::notConnectedToInternet);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
        EXPECT_EQ(reachability->waits(), 1);
    }
    {
        SCOPED_TRACE("the system reports a network: the failure stands at once");
        auto reachability = std::make_shared<test::FakeNetworkReachability>(false);
        ServerRequestTransport transport(fastSession(), reachability);
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::cannotConnectToHost);
        EXPECT_EQ(reachability->waits(), 0);
    }
    {
        SCOPED_TRACE("a session that does not wait fails at once");
        auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
        ServerRequestTransport transport(fastSession(false), reachability);
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::cannotConnectToHost);
        EXPECT_EQ(reachability->waits(), 0);
    }
}

TEST(ServerTransportFailures, AConnectionLostOnTheWayFailsAtOnceEvenWhereTheSystemReportsNoNetwork) {
    struct Row {
        const char* name;
        std::function<void(test::RawConnection&)> script;
        qsizetype bodyBytes = 32;
    };
    const std::vector<Row> rows = {
        {"reset at once", [](test::RawConnection& connection) { connection.reset(); }},
        {"reset after the request",
         [](test::RawConnection& connection) {
             connection.readRequest();
             connection.reset();
         }},
        {"reset inside the head",
         [](test::RawConnection& connection) {
             connection.readRequest();
             connection.write("HTTP/1.1 200 OK\r\nContent-");
             connection.reset();
         }},
        {"reset inside the body",
         [](test::RawConnection& connection) {
             connection.readRequest();
             connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"te");
             connection.reset();
         }},
        {"closed without an answer",
         [](test::RawConnection& connection) {
             connection.readRequest();
             connection.close();
         }},
        {"reset during a large upload",
         [](test::RawConnection& connection) {
             connection.readSome(100);
             connection.reset();
         },
         5 * 1024 * 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::RawTcpServer server(row.script);
        // The system reports no network, as NetworkManager does on a network it does not manage.
        auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
        ServerSessionConfiguration configuration = fastSession();
        configuration.resourceTimeout = 4s;
        ServerRequestTransport transport(configuration, reachability);
        ServerHTTPRequest request = ServerHTTPRequest::postJSON(QByteArray(row.bodyBytes, 'x'));
        request.url = server.url("/api/text-writes");

        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::networkConnectionLost);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
        EXPECT_EQ(reachability->waits(), 0);
    }
}

TEST(ServerTransportFailures, ABrokenAnswerFailsAsABadAnswerAtOnceEvenWhereTheSystemReportsNoNetwork) {
    struct Row {
        const char* name;
        QByteArray answer;
        bool closes = false;  // else the connection stays open
    };
    const std::vector<Row> rows = {
        {"a chunk size curl cannot read",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x39\r\n" + QByteArray(57, 'a') + "\r\n0\r\n\r\n"},
        {"a head cut midway", "HTTP/1.1 200 OK\r\nContent-Type: appl", true},
        {"a switch to another protocol", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::RawTcpServer server([&row](test::RawConnection& connection) {
            connection.readRequest();
            connection.write(row.answer);
            if (!row.closes) {
                connection.readSome(1, 5s);
            }
        });
        auto reachability = std::make_shared<test::FakeNetworkReachability>(true);
        ServerSessionConfiguration configuration = fastSession();
        configuration.requestTimeout = 10s;
        configuration.resourceTimeout = 10s;
        ServerRequestTransport transport(configuration, reachability);
        ServerHTTPRequest request = ServerHTTPRequest::postJSON(R"({"fieldText":"x"})");
        request.url = server.url("/api/text-writes");

        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::badServerResponse);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
        EXPECT_EQ(reachability->waits(), 0);
        EXPECT_EQ(server.connectionCount(), 1) << "the request was sent again";
    }
}

TEST(ServerTransportRedirects, ARequestWithABodyIsNeverSentOnWhileAGetFollows) {
    test::LocalHttpServer elsewhere;
    elsewhere.server().Post("/collect", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"text":"taken"})", "application/json");
    });
    elsewhere.server().Get("/manifest", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    elsewhere.start();
    test::LocalHttpServer server;
    const auto redirect = [&](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.get_param_value("status"));
        response.set_header(
            "Location", elsewhere.url(QString::fromStdString(request.get_param_value("to"))).toString().toStdString());
    };
    server.server().Post("/api/text-writes", redirect);
    server.server().Get("/api/releases/linux/latest", redirect);
    server.start();
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));

    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        ServerHTTPRequest request = ServerHTTPRequest::postJSON(R"({"fieldText":"private words"})");
        request.url = server.url(QStringLiteral("/api/text-writes?status=%1&to=/collect").arg(status));
        test::ScopedLogCapture capture;
        EXPECT_THROW(test::await(performServerRequest(transport, probe, request.url, QStringLiteral("d"), request)),
                     CaptureWorkflowError);
        EXPECT_TRUE(
            capture.messages(LogCategory::network)
                .last()
                .startsWith(
                    QStringLiteral("request invalid response operation=probe reason=http_status_%1 ").arg(status)));
    }
    EXPECT_EQ(elsewhere.requestCount(), 0);

    ServerHTTPRequest manifest = ServerHTTPRequest::getJSON();
    manifest.url = server.url(QStringLiteral("/api/releases/linux/latest?status=307&to=/manifest"));
    EXPECT_EQ(test::await(transport.send(manifest)).statusCode, 200);
    EXPECT_EQ(elsewhere.requestCount(), 1);
}

TEST(ServerTransportRedirects, AGetFollowsFiftyRedirectsAndFailsOnTheFiftyFirst) {
    // /hop/<n> redirects to /hop/<n-1>; /hop/0 answers.
    test::LocalHttpServer server;
    server.server().Get(R"(/hop/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content("{}", "application/json");
            return;
        }
        response.status = 302;
        response.set_header("Location", "/hop/" + std::to_string(left - 1));
    });
    server.start();
    ServerSessionConfiguration configuration = fastSession();
    configuration.resourceTimeout = 20s;
    ServerRequestTransport transport(configuration, std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();

    request.url = server.url("/hop/50");
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(server.requestCount(), 51);

    request.url = server.url("/hop/51");
    try {
        test::await(transport.send(request));
        ADD_FAILURE() << "followed 51 redirects";
    } catch (const URLError& error) {
        EXPECT_EQ(error.detail(), "more than 50 redirects");
    }
    EXPECT_EQ(server.requestCount(), 51 + 51) << "the 51st redirect is not followed";
}

TEST(ServerTransportRedirects, AGetFollowsOnlyToHttpAndNeverFromHttpsToAnotherScheme) {
    test::LocalHttpServer plain;
    plain.server().Get("/manifest", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    std::string secureManifest;  // set before the first request to /up
    plain.server().Get("/up", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", secureManifest);
    });
    plain.start();
    const QString plainManifest = plain.url("/manifest").toString();
    LocalHttpsServer secure([&](const QByteArray& path) -> QByteArray {
        if (path == "/manifest") {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        }
        if (path == "/to-https") {
            return redirectTo(QStringLiteral("/manifest"));
        }
        if (path == "/two-locations") {
            return "HTTP/1.1 302 Found\r\nLocation: " + plainManifest.toUtf8() +
                   "\r\nLocation: /manifest\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        return redirectTo(plainManifest);
    });
    ASSERT_TRUE(secure.isListening());
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();

    // From https to https is followed, and from http to https: the server and its certificate work.
    request.url = secure.url("/to-https");
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(secure.requestCount(), 2);
    secureManifest = secure.url("/manifest").toString().toStdString();
    request.url = plain.url("/up");
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(secure.requestCount(), 3);

    // From https to http is refused before anything is sent there, also where the first of two
    // Location lines (the one followed) points there.
    const int plainRequests = plain.requestCount();
    for (const char* path : {"/to-http", "/two-locations"}) {
        SCOPED_TRACE(path);
        request.url = secure.url(QString::fromLatin1(path));
        try {
            test::await(transport.send(request));
            ADD_FAILURE() << "followed a redirect from https to http";
        } catch (const URLError& error) {
            EXPECT_EQ(error.detail(), "redirect from https to http");
        }
        EXPECT_EQ(plain.requestCount(), plainRequests);
    }

    // Any scheme but http(s) is refused, from http as from https.
    test::LocalHttpServer elsewhere;
    elsewhere.server().Get("/to", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", request.get_param_value("location"));
    });
    elsewhere.start();
    for (const char* location : {"ftp://127.0.0.1/manifest", "file:///etc/passwd", "data:application/json,{}",
                                 "javascript:void(0)", "//", "http://"}) {
        SCOPED_TRACE(location);
        request.url = elsewhere.url("/to");
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("location"), QString::fromLatin1(location));
        request.url.setQuery(query);
        EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::badURL);
    }
}

TEST(ServerTransportBounds, AnAnswersHeadCountsTowardTheReadBoundAndTheIdleTimer) {
    ServerSessionConfiguration configuration = fastSession();
    configuration.requestTimeout = 1s;
    configuration.resourceTimeout = 20s;
    ServerRequestTransport transport(configuration, std::make_shared<test::FakeNetworkReachability>(false));
    const auto headFailure = [&](const ServerHTTPRequest& request) -> std::optional<std::string> {
        try {
            test::await(transport.send(request));
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::badServerResponse) << error.detail().toStdString();
            return error.detail().toStdString();
        }
        return std::nullopt;
    };
    const std::string tooLarge = "response header larger than 65536 bytes";

    {
        SCOPED_TRACE("a head without end fails at once, having taken little of it");
        auto written = std::make_shared<std::atomic<qint64>>(0);
        test::RawTcpServer server([written](test::RawConnection& connection) {
            connection.readRequest();
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            const QByteArray field = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
            const auto started = std::chrono::steady_clock::now();
            while (connection.write(head) && *written < 200LL * 1024 * 1024 &&
                   std::chrono::steady_clock::now() - started < 15s) {
                *written += head.size();
                head = field.repeated(64);
            }
        });
        ServerHTTPRequest request = ServerHTTPRequest::getJSON();
        request.url = server.url("/manifest");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(headFailure(request), tooLarge);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "before the idle time-out";
        // What the server could write: the bound and what the sockets' buffers hold.
        EXPECT_LT(written->load(), 16LL * 1024 * 1024);
    }
    {
        SCOPED_TRACE("a 100 KB Location is a head past its bound, not a time-out, for a GET and a POST");
        test::LocalHttpServer server;
        const auto redirect = [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/next/" + std::string(100 * 1024, 'a'));
        };
        server.server().Get("/manifest", redirect);
        server.server().Post("/api/text-writes", redirect);
        server.start();
        ServerHTTPRequest get = ServerHTTPRequest::getJSON();
        get.url = server.url("/manifest");
        ServerHTTPRequest post = ServerHTTPRequest::postJSON("{}");
        post.url = server.url("/api/text-writes");
        EXPECT_EQ(headFailure(get), tooLarge);
        EXPECT_EQ(headFailure(post), tooLarge);
    }
    {
        SCOPED_TRACE("a head that arrives slowly, a line in less than the idle time, is waited for");
        test::RawTcpServer server([](test::RawConnection& connection) {
            connection.readRequest();
            connection.write("HTTP/1.1 200 OK\r\n");
            for (int line = 0; line < 6; ++line) {
                std::this_thread::sleep_for(300ms);
                connection.write("X-Slow: " + QByteArray::number(line) + "\r\n");
            }
            connection.write("Content-Length: 2\r\n\r\n{}");
        });
        ServerHTTPRequest request = ServerHTTPRequest::getJSON();
        request.url = server.url("/manifest");
        const ServerHTTPResponse response = test::await(transport.send(request));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.body, "{}");
    }
}

// Nobody reads a usage event's answer: a server that sends more than an acknowledgement's few
// KiB gets the exchange failed, never held in memory whole.
TEST(ServerTransportBounds, AUsageEventsAnswerIsReadToEightKibibytesAtMost) {
    test::LocalHttpServer server;
    server.server().Post("/api/events", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'a'), "application/json");
    });
    server.start();
    ServerRequestTransport transport(ServerSessionConfiguration::telemetry(),
                                     std::make_shared<test::FakeNetworkReachability>(false));
    const auto send = [&](int bytes) {
        ServerHTTPRequest request = ServerHTTPRequest::postJSON("{}");
        request.url = server.url("/api/events");
        request.url.setQuery(QStringLiteral("bytes=%1").arg(bytes));
        return test::await(transport.send(request));
    };
    EXPECT_EQ(send(8 * 1024).body.size(), 8 * 1024);
    try {
        send(8 * 1024 + 1);
        ADD_FAILURE() << "an answer past 8 KiB was read";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::badServerResponse);
        EXPECT_EQ(error.detail(), "response body larger than 8192 bytes");
    }
}

TEST(ServerTransportFailures, AServerWhoseCertificateIsNotTrustedIsRefusedBeforeTheRequestLeaves) {
    LocalHttpsServer server(
        [](const QByteArray&) -> QByteArray { return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"; }, false);
    ASSERT_TRUE(server.isListening());
    // The first TLS handshake loads the trust store: on a loaded machine, in a sanitized build,
    // that alone can pass the fast session's 2 s.
    ServerSessionConfiguration configuration = fastSession();
    configuration.requestTimeout = 20s;
    configuration.resourceTimeout = 20s;
    ServerRequestTransport transport(configuration, std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::postJSON(R"({"fieldText":"private words"})");
    request.url = server.url("/api/text-writes");
    EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::serverCertificateUntrusted);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(ServerTransportConnections, RequestsToAKeepAliveServerShareOneConnection) {
    test::LocalHttpServer server;
    server.keepConnectionsAlive();
    server.server().Post("/api/text-rewrites", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"text":"done"})", "application/json");
    });
    server.start();
    // A connection cache of the test's own, closed before the server stops.
    const test::ScopedHttpClient client({});
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));

    for (int request = 0; request < 3; ++request) {
        ServerHTTPRequest rewrite = ServerHTTPRequest::postJSON(R"({"fieldText":"words"})");
        rewrite.url = server.url("/api/text-rewrites");
        const ServerHTTPResponse response = test::await(transport.send(rewrite));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.body, R"({"text":"done"})");
    }
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(ServerTransportConnections, AnHttpsRequestGoesThroughTheEnvironmentsProxyUnlessNoProxyNamesTheHost) {
    LocalHttpsServer secure([](const QByteArray&) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    });
    ASSERT_TRUE(secure.isListening());
    ConnectProxy proxy;
    const test::ScopedEnvironmentVariable httpsProxy("https_proxy", proxy.url());
    const test::ScopedEnvironmentVariable noProxy("no_proxy", std::nullopt);
    const test::ScopedEnvironmentVariable noProxyUpper("NO_PROXY", std::nullopt);
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();
    request.url = secure.url("/manifest");
    const QByteArray target = "127.0.0.1:" + QByteArray::number(request.url.port());

    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(proxy.targets(), QList<QByteArray>{target});
    EXPECT_EQ(secure.requestCount(), 1);

    {
        SCOPED_TRACE("a proxy that refuses the tunnel says so");
        ServerHTTPRequest refused = request;
        refused.url.setPort(unusedPort());
        try {
            test::await(transport.send(refused));
            ADD_FAILURE() << "answered through a refused tunnel";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::cannotConnectToHost);
            EXPECT_EQ(
                error.detail(),
                QStringLiteral("the proxy refused the tunnel to 127.0.0.1:%1 (HTTP 502)").arg(refused.url.port()));
        }
        EXPECT_EQ(secure.requestCount(), 1);
    }
    {
        const test::ScopedEnvironmentVariable bypass("no_proxy", "localhost,127.0.0.1");
        EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
        EXPECT_EQ(proxy.targets().size(), 2) << "no_proxy names the host: straight to it";
        EXPECT_EQ(secure.requestCount(), 2);
    }

    // A proxy the program sets itself is taken instead of the environment's.
    ConnectProxy own;
    const test::ScopedEnvironmentVariable noEnvironment("https_proxy", std::nullopt);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     static_cast<quint16>(QUrl(own.url()).port())));
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(own.targets(), QList<QByteArray>{target});
    EXPECT_EQ(secure.requestCount(), 3);
}

TEST(ServerTransportConnections, AHostWhoseIPv6RouteGoesNowhereIsReachedOverIPv4WithinASecond) {
    // The same port on 127.0.0.1 (the server) and on [::1] (the black hole).
    std::unique_ptr<test::LocalHttpServer> server;
    std::unique_ptr<IPv6BlackHole> blackHole;
    for (int attempt = 0; attempt < 10 && !(blackHole && blackHole->holds()); ++attempt) {
        blackHole.reset();
        server = std::make_unique<test::LocalHttpServer>();
        server->server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
        server->start();
        blackHole = std::make_unique<IPv6BlackHole>(server->port());
    }
    ASSERT_TRUE(blackHole && blackHole->holds()) << "no port whose IPv6 side could be made a black hole";
    // The name resolves to the black hole first, as a host whose AAAA record is broken does.
    HttpClientOptions options;
    options.resolve.append("dual-stack.test:" + QByteArray::number(server->port()) + ":[::1],127.0.0.1");
    const test::ScopedHttpClient client(options);
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::getJSON();
    request.url = QUrl(QStringLiteral("http://dual-stack.test:%1/ok").arg(server->port()));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(server->requestCount(), 1);
}

TEST(ServerTransportFailures, AnAnswerWhoseLengthsDisagreeIsRefused) {
    struct Row {
        const char* name;
        QByteArray lengths;
        std::optional<int> code;  // none: answered
    };
    const std::vector<Row> rows = {
        {"two lines, two values", "Content-Length: 2\r\nContent-Length: 5\r\n", URLError::badServerResponse},
        {"one line, two values", "Content-Length: 2, 5\r\n", URLError::badServerResponse},
        {"two lines, one value", "Content-Length: 2\r\nContent-Length: 2\r\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray answer = "HTTP/1.1 200 OK\r\n" + row.lengths + "Connection: close\r\n\r\n{}";
        test::RawTcpServer server([answer](test::RawConnection& connection) {
            connection.readRequest();
            connection.write(answer);
        });
        ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
        ServerHTTPRequest request = ServerHTTPRequest::getJSON();
        request.url = server.url("/manifest");
        EXPECT_EQ(urlErrorCode([&] { EXPECT_EQ(test::await(transport.send(request)).body, "{}"); }), row.code);
    }
}

TEST(ServerTransportFailures, AHeaderValueWithALineBreakIsRefusedBeforeTheRequestLeaves) {
    test::RawTcpServer server([](test::RawConnection& connection) {
        connection.readRequest();
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    for (const QByteArray& value :
         {QByteArray("0.1.0 (7\r\nX-Injected: ua)"), QByteArray("a\nb"), QByteArray("a\rb"), QByteArray("a\0b", 3)}) {
        SCOPED_TRACE(value.toPercentEncoding().toStdString());
        ServerHTTPRequest request = ServerHTTPRequest::postJSON(R"({"fieldText":"private words"})");
        request.url = server.url("/api/text-writes");
        request.headers.append({"X-Version", value});
        try {
            test::await(transport.send(request));
            ADD_FAILURE() << "sent";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::badURL);
            EXPECT_EQ(error.detail(), "the value of header X-Version holds a CR, LF or NUL");
        }
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(ServerTransportConnections, ARequestWithABodyIsNotSentAgainWhenItsKeptConnectionClosesUnanswered) {
    // The first connection answers one request and is kept; it takes the second request whole and
    // closes without an answer, as a server that went away meanwhile does. Any later connection
    // would answer.
    std::atomic<int> connections{0};
    test::RawTcpServer server([&connections](test::RawConnection& connection) {
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
        connection.readRequest();
        if (connections++ == 0) {
            connection.write(answer);
            connection.readRequest();
            return;
        }
        connection.write(answer);
    });
    const test::ScopedHttpClient client({});
    ServerRequestTransport transport(fastSession(), std::make_shared<test::FakeNetworkReachability>(false));
    ServerHTTPRequest request = ServerHTTPRequest::postJSON(R"({"fieldText":"private words"})");
    request.url = server.url("/api/text-writes");

    EXPECT_EQ(test::await(transport.send(request)).statusCode, 200);
    EXPECT_EQ(urlErrorCode([&] { test::await(transport.send(request)); }), URLError::networkConnectionLost);
    EXPECT_EQ(server.connectionCount(), 1) << "the request was sent again on a new connection";
}
