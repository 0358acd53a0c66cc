#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <optional>

namespace hl::server {

// Everything the server is told on its command line.
struct ServerConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8787;
    QString modelsDir; // served under /models/ when set
    QString updatesDir; // served under /updates/ when set
    int roomCapacity = 6;
    int maxConnections = 4096; // open connections of every kind
    int maxConnectionsPerClient = 64; // per IPv4 address or IPv6 /64
    int maxRooms = 2048; // rooms with members
    qint64 maxQueuedBytes = 1024 * 1024; // unsent bytes a client may have before it is dropped
    QJsonArray iceServers; // handed to every joiner; may hold TURN credentials
    std::optional<QSslConfiguration> tls;
};

struct ParsedConfig {
    std::optional<ServerConfig> config;
    QString error; // set when config is not; says what is wrong without echoing file contents
    bool help = false;
};

// Parses the arguments after the program name and loads the files they name.
[[nodiscard]] ParsedConfig parseServerArguments(const QStringList& arguments);

[[nodiscard]] QString serverUsage();

// An ICE server list as the client protocol carries it: entries with `urls` (text or list of
// texts) and optional `username` and `credential` texts.
[[nodiscard]] bool isValidIceServerList(const QJsonValue& value);

} // namespace hl::server
