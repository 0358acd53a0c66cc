// hearthlark-server: signaling rooms over WebSocket and the /models/ and /updates/ files over
// HTTP, on one port.
#include "server/serverconfig.h"
#include "server/signalingserver.h"

#include <QCoreApplication>
#include <QTextStream>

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
    hl::server::SignalingServer server(*parsed.config);
    if (!server.listen()) {
        QTextStream(stderr) << "hearthlark-server: cannot listen: " << server.errorString() << "\n";
        return 1;
    }
    return app.exec();
}
