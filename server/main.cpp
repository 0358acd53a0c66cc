// hearthlark-server: signaling rooms over WebSocket and the /models/ and /updates/ files over
// HTTP, on one port.
#include "server/serverconfig.h"
#include "server/signalingserver.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Every connection is a file descriptor: the soft limit (often 1024) is raised to the hard one,
// and a connection cap above what is left is reported.
void raiseDescriptorLimit(int maxConnections)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr rlim_t kSpare = 64; // files, the listening socket, connections being refused
    if (limit.rlim_cur != RLIM_INFINITY && rlim_t(maxConnections) + kSpare > limit.rlim_cur)
        QTextStream(stderr) << "hearthlark-server: --max-connections " << maxConnections
                            << " is more than the descriptor limit " << quint64(limit.rlim_cur)
                            << " leaves room for\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const hl::server::ParsedConfig parsed = hl::server::parseServerArguments(app.arguments().mid(1));
    if (parsed.help) {
        QTextStream(stdout) << hl::server::serverUsage();
        return 0;
    }
    if (!parsed.config) {
        QTextStream(stderr) << "hearthlark-server: " << parsed.error << "\n" << hl::server::serverUsage();
        return 2;
    }
    raiseDescriptorLimit(parsed.config->maxConnections);
    hl::server::SignalingServer server(*parsed.config);
    if (!server.listen()) {
        QTextStream(stderr) << "hearthlark-server: cannot listen: " << server.errorString() << "\n";
        return 1;
    }
    return app.exec();
}
