// Ten server requests in a row to a local TLS server that keeps connections open, through the
// real transport and the program's HTTP client: the time of each request, and how many
// connections the server accepted for them (1: every request after the first reused the first
// one's connection, without a new TCP and TLS handshake). The first is the program's first online
// command: the client is made ready (its module opened, its certificates loaded) as the command
// starts, and the request follows at once, with no field read in between to hide that work.
//
// The client trusts what the program trusts, the system's certificate bundle (as libcurl was
// built to read it), with the test server's certificate added to it: the same number of
// certificates loaded, the same verification of each connection.
#include "core/app_log.h"
#include "platform/linux/module_engines.h"
#include "server/server_request_transport.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tavrolin;

// For 127.0.0.1, valid from 2000 to 2199 (the transport tests' certificate).
constexpr char certificate[] = R"(-----BEGIN CERTIFICATE-----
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
constexpr char key[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgbFC1Bb4AOjLHHME8
K2OPEufArDQV72YBrUEUrQKIdn+hRANCAATSRh97EOvFPeuMsLudtiBwJzwq/lbZ
lHgw+tZSXtTBF3F9vM4J1EO0y8+yFBHga9bpq8SxWZUCz3pagr/SIqvK
-----END PRIVATE KEY-----
)";

// Answers every request on a connection with a small JSON body and keeps the connection open.
class KeepAliveServer {
public:
    KeepAliveServer() {
        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(QSslCertificate(QByteArray(certificate), QSsl::Pem));
        serving.setPrivateKey(QSslKey(QByteArray(key), QSsl::Ec));
        server_.setSslConfiguration(serving);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/api/text-prompt").arg(server_.serverPort())); }
    int connections() const { return connections_.load(); }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            auto* pending = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [pending] { delete pending; });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QIODevice::readyRead, socket, [socket, pending] {
                *pending += socket->readAll();
                for (qsizetype end; (end = pending->indexOf("\r\n\r\n")) >= 0;) {
                    const QByteArray head = pending->left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    const qsizetype length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    if (pending->size() < end + 4 + length) {
                        return;
                    }
                    pending->remove(0, end + 4 + length);
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
                        "{\"text\":\"done\"}");
                }
            });
        }
    }

    QSslServer server_;
    std::atomic<int> connections_{0};
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir logFolder;
    AppLog::setSink(std::make_shared<RotatingFileLogSink>(logFolder.filePath(QStringLiteral("bench.log"))));
    // The server answers on a thread of its own: its TLS handshakes are no part of the program's
    // event loop, whose stalls are measured.
    QThread serverThread;
    QObject onServerThread;
    onServerThread.moveToThread(&serverThread);
    serverThread.start();
    std::unique_ptr<KeepAliveServer> serving;
    QMetaObject::invokeMethod(
        &onServerThread, [&serving] { serving = std::make_unique<KeepAliveServer>(); }, Qt::BlockingQueuedConnection);
    const auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &onServerThread, [&serving] { serving.reset(); }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    KeepAliveServer& server = *serving;
    QFile bundle(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    if (!bundle.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no system certificate bundle at %s\n", qPrintable(bundle.fileName()));
        return 1;
    }
    HttpClientOptions options;
    options.trustedCertificates = bundle.readAll() + '\n' + QByteArray(certificate);
    const auto client = std::make_shared<ModuleHttpClient>(systemEngineModule(QStringLiteral("http")), options);
    ServerRequestTransport transport(ServerSessionConfiguration::textPrompt(), nullptr, client);

    // The event loop's longest stall during each request: a timer that asks to run every
    // millisecond notes the longest gap between two of its runs.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    std::vector<qint64> stalls;

    std::vector<double> milliseconds;
    for (int request = 0; request < 10; ++request) {
        longestStall = 0;
        sinceTick.start();
        ticker.start(1);
        ServerHTTPRequest prompt = ServerHTTPRequest::postJSON(R"({"prompt":"Write a short note"})");
        prompt.url = server.url();
        const auto started = std::chrono::steady_clock::now();
        if (request == 0) {
            client->prepare();  // as the command starts
        }
        const ServerHTTPResponse response = test::await(transport.send(prompt));
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        ticker.stop();
        stalls.push_back(std::max(longestStall, sinceTick.elapsed()));
        if (response.statusCode != 200) {
            std::fprintf(stderr, "request %d answered %d\n", request + 1, response.statusCode.value_or(0));
            return 1;
        }
    }
    double later = 0;
    for (std::size_t i = 1; i < milliseconds.size(); ++i) {
        later += milliseconds[i];
    }
    std::printf(
        "first online command's request (module opened, certificates loaded, TCP and TLS handshakes): "
        "%.2f ms, longest event-loop stall %lld ms\n",
        milliseconds.front(), static_cast<long long>(stalls.front()));
    std::printf("each request after the first (mean of 9): %.3f ms\n", later / 9);
    for (std::size_t i = 0; i < milliseconds.size(); ++i) {
        std::printf("  request %zu: %.3f ms (longest event-loop stall %lld ms)\n", i + 1, milliseconds[i],
                    static_cast<long long>(stalls[i]));
    }
    std::printf("connections the server accepted for 10 requests: %d\n", server.connections());
    return 0;
}
