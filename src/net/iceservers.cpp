/*
 * Builds the list of ICE servers as JSON: public STUN servers first, then an optional TURN server.
 */
#include "net/iceservers.h"

#include <QJsonObject>

namespace hl::net {

QJsonArray defaultIceServers()
{
    QJsonArray list{QJsonObject{
        {"urls", QJsonArray{"stun:stun.l.google.com:19302", "stun:stun.cloudflare.com:3478"}}}};
    // The TURN address and its login are fixed at build time; with an empty address the entry is
    // left out.
    const QString turnUrl = QStringLiteral(HEARTHLARK_TURN_URL);
    if (!turnUrl.isEmpty())
        list.append(QJsonObject{{"urls", turnUrl},
                                {"username", QStringLiteral(HEARTHLARK_TURN_USER)},
                                {"credential", QStringLiteral(HEARTHLARK_TURN_PASS)}});
    return list;
}

} // namespace hl::net
