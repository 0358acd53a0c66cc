/*
 * Turns the command line into a ServerConfig, or into an error text, or into a request for help.
 * Options are read left to right into a local config, and the files named by --ice-servers are
 * checked as they are met. The TLS files are loaded after the loop, because certificate and key
 * may come in either order. The caller gets the config only when everything has passed, so a
 * half-filled one is never returned.
 */
#include "server/serverconfig.h"

#include "core/json.h"

#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

namespace hl::server {

namespace {

constexpr qint64 kMaxConfigFileBytes = 1024 * 1024;

// Gives nullopt when the file cannot be opened or is larger than 1 MiB, so a mistyped path to
// something huge is not pulled into memory. An empty file is not a failure here: it gives an empty
// array, and the caller's parser has to reject it.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigFileBytes)
        return std::nullopt;
    return file.readAll();
}

bool parseListen(const QString& text, ServerConfig& config)
{
    // A URL parser takes care of bracketed IPv6 addresses.
    const QUrl url(QStringLiteral("tcp://") + text);
    // A missing port shows up as -1 and is refused, while an explicit port 0 passes and lets the
    // system pick one. For "[::1]:8787" the host comes out as "::1" and the port as 8787.
    if (!url.isValid() || url.host().isEmpty() || url.port() < 0 || !url.path().isEmpty())
        return false;
    const QString host = url.host();
    const QHostAddress address = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                                    : QHostAddress(host);
    if (address.isNull())
        return false;
    config.address = address;
    config.port = quint16(url.port());
    return true;
}

// Options that take a whole number within bounds.
struct CountOption {
    const char* name;
    int min;
    int max;
    // A plain function pointer, so the lambdas in the table must stay without captures.
    void (*set)(ServerConfig&, int);
};

// Both bounds are inclusive, and a new whole-number option needs just a row here and a line in
// serverUsage(). The queue limit is given in KiB but stored in bytes: 1024 becomes 1048576.
const CountOption kCountOptions[] = {
    {"--room-capacity", 1, 1000, [](ServerConfig& c, int n) { c.roomCapacity = n; }},
    {"--max-connections", 1, 1000000, [](ServerConfig& c, int n) { c.maxConnections = n; }},
    {"--max-per-client", 1, 1000000, [](ServerConfig& c, int n) { c.maxConnectionsPerClient = n; }},
    {"--max-rooms", 1, 1000000, [](ServerConfig& c, int n) { c.maxRooms = n; }},
    {"--max-queue-kib", 16, 1024 * 1024, [](ServerConfig& c, int n) { c.maxQueuedBytes = qint64(n) * 1024; }},
};

// The pointer leads into the static table, so it stays valid; null means the option is not a
// counting one and the caller goes on to the others.
const CountOption* countOption(const QString& option)
{
    for (const CountOption& o : kCountOptions)
        if (option == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// Returns an empty text on success, otherwise the error to show. The config is touched only at the
// end, once both files have given something usable.
QString loadTls(const QString& certPath, const QString& keyPath, ServerConfig& config)
{
    const auto certText = readSmallFile(certPath);
    const QList<QSslCertificate> chain = certText ? QSslCertificate::fromData(*certText, QSsl::Pem)
                                                  : QList<QSslCertificate>{};
    if (chain.isEmpty())
        return QStringLiteral("cannot read a PEM certificate from %1").arg(certPath);
    const auto keyText = readSmallFile(keyPath);
    QSslKey key;
    // QSslKey has to be told the algorithm, so the kinds are tried in turn until one parses. An
    // unreadable key file leaves the key null and ends in the same error as an unparsable one.
    for (const auto algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Opaque}) {
        if (!keyText)
            break;
        key = QSslKey(*keyText, algorithm, QSsl::Pem);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        return QStringLiteral("cannot read a PEM private key from %1").arg(keyPath);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.tls = tls;
    return {};
}

} // namespace

// An empty list is valid, but an entry whose `urls` is an empty list is not. Fields other than the
// three checked here are ignored.
bool isValidIceServerList(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject())
            return false;
        const QJsonObject o = entry.toObject();
        const QJsonValue urls = o.value(QLatin1String("urls"));
        bool urlsOk = urls.isString();
        if (urls.isArray()) {
            urlsOk = !urls.toArray().isEmpty();
            for (const QJsonValue& u : urls.toArray())
                urlsOk = urlsOk && u.isString();
        }
        if (!urlsOk)
            return false;
        for (const char* field : {"username", "credential"}) {
            // Undefined means the field is absent, which is fine; an explicit JSON null is a
            // present value that is not text, and fails.
            const QJsonValue v = o.value(QLatin1String(field));
            if (!v.isUndefined() && !v.isString())
                return false;
        }
    }
    return true;
}

// The defaults in this text are written by hand and have to be changed together with the
// initializers in ServerConfig.
QString serverUsage()
{
    return QStringLiteral(
        "usage: hearthlark-server [options]\n"
        "  --listen HOST:PORT     address to listen on (default 127.0.0.1:8787)\n"
        "  --models DIR           serve DIR under /models/\n"
        "  --updates DIR          serve DIR under /updates/\n"
        "  --room-capacity N      players per room (default 6)\n"
        "  --max-connections N    open connections in all (default 4096)\n"
        "  --max-per-client N     open connections per IPv4 address or IPv6 /64 (default 64)\n"
        "  --max-rooms N          rooms with players (default 2048)\n"
        "  --max-queue-kib N      unsent KiB a client may fall behind before it is dropped\n"
        "                         (default 1024)\n"
        "  --ice-servers FILE     JSON list of ICE servers handed to every player\n"
        "  --tls-cert FILE        PEM certificate chain: serve wss:// and https://\n"
        "  --tls-key FILE         PEM private key of the certificate\n"
        "  --help                 this text\n");
}

ParsedConfig parseServerArguments(const QStringList& arguments)
{
    ParsedConfig result;
    ServerConfig config;
    QString certPath;
    QString keyPath;
    // Every failure leaves through here with result.config still unset, which is how the caller
    // tells it from success.
    const auto fail = [&](const QString& error) {
        result.error = error;
        return result;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // Help ends the parsing at once with neither config nor error set, so callers must check
        // `help` first. A bad option before it is still reported instead.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            result.help = true;
            return result;
        }
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("unknown option or missing value: %1").arg(option));
        // Every option but help takes exactly one value, so the index moves on here for all
        // branches below. When an option is repeated, the later value replaces the earlier one.
        const QString value = arguments[++i];
        if (const CountOption* count = countOption(option)) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < count->min || n > count->max)
                return fail(QStringLiteral("%1 wants a number from %2 to %3")
                                .arg(option)
                                .arg(count->min)
                                .arg(count->max));
            count->set(config, n);
        } else if (option == QLatin1String("--listen")) {
            if (!parseListen(value, config))
                return fail(QStringLiteral("--listen wants HOST:PORT, got %1").arg(value));
        } else if (option == QLatin1String("--models")) {
            config.modelsDir = value;
        } else if (option == QLatin1String("--updates")) {
            config.updatesDir = value;
        } else if (option == QLatin1String("--ice-servers")) {
            const auto text = readSmallFile(value);
            const auto list = text ? parseJsonText(*text) : std::nullopt;
            // The file may hold TURN credentials: say what is wrong, never what it says.
            if (!list || !isValidIceServerList(*list))
                return fail(QStringLiteral("%1 is not a readable JSON list of ICE servers").arg(value));
            config.iceServers = list->toArray();
        } else if (option == QLatin1String("--tls-cert")) {
            certPath = value;
        } else if (option == QLatin1String("--tls-key")) {
            keyPath = value;
        } else {
            return fail(QStringLiteral("unknown option: %1").arg(option));
        }
    }
    if (certPath.isEmpty() != keyPath.isEmpty())
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (!certPath.isEmpty())
        if (const QString error = loadTls(certPath, keyPath, config); !error.isEmpty())
            return fail(error);
    result.config = config;
    return result;
}

} // namespace hl::server
