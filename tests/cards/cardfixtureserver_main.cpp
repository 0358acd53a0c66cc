// card-fixture-server: serves the card database and deck service fixtures on loopback, for trying
// the program without internet. Point the program at it with HEARTHLARK_CARD_DATABASE_URL.
#include "support/cardfixtureserver.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint16 port = 8790;
    if (const qsizetype at = args.indexOf(QStringLiteral("--port")); at >= 0 && at + 1 < args.size()) {
        port = quint16(args.at(at + 1).toUInt());
        args.remove(at, 2);
    }
    const QString dir = args.isEmpty() ? QStringLiteral(HEARTHLARK_CARD_FIXTURES) : args.first();
    hl::test::CardFixtureServer fixtures(dir, port);
    QTextStream out(stdout);
    if (!fixtures.server().isListening()) {
        QTextStream(stderr) << "card-fixture-server: cannot listen on port " << port << "\n";
        return 1;
    }
    out << "serving " << fixtures.cards().size() << " cards from " << dir << "\n"
        << "HEARTHLARK_CARD_DATABASE_URL=" << fixtures.base() << "\n"
        << "Archidekt deck: " << fixtures.base() << "/api/decks/1234567/\n"
        << "Moxfield deck: " << fixtures.base() << "/v3/decks/all/goose-Food_1\n";
    out.flush();
    return app.exec();
}
