// card-fixture-server: the card database and the two deck services on loopback, answering from
// our fixtures, for trying the program (card search, card views, deck links) without internet.
//
//   card-fixture-server [--port N] [FIXTURE_DIR]
//
// The fixtures are built in; a folder laid out the same way (see tests/support/cardfixtureserver.h)
// can be served instead. It prints the environment that points the program at it.
#include "support/cardfixtureserver.h"

#include "cards/carddatabaseclient.h"
#include "cards/deckserviceclient.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << "usage: card-fixture-server [--port N] [FIXTURE_DIR]\n"
                               "Serves the card database and the Archidekt and Moxfield deck APIs from fixtures on\n"
                               "127.0.0.1 (port 8790 unless told), and prints the environment to start hearthlark with.\n";
        return 0;
    }
    quint16 port = 8790;
    if (const qsizetype at = args.indexOf(QStringLiteral("--port")); at >= 0) {
        bool ok = false;
        const uint value = at + 1 < args.size() ? args.at(at + 1).toUInt(&ok) : 0;
        if (!ok || value > 65535) {
            err << "card-fixture-server: --port needs a port number\n";
            return 2;
        }
        port = quint16(value);
        args.remove(at, 2);
    }
    const QString dir = args.isEmpty() ? QStringLiteral(":/fixtures") : args.first();
    hl::test::CardFixtureServer fixtures(dir, port);
    if (!fixtures.server().isListening()) {
        err << "card-fixture-server: cannot listen on port " << port << "\n";
        return 1;
    }
    if (fixtures.cards().isEmpty()) {
        err << "card-fixture-server: no cards in " << dir << "/cards.json\n";
        return 1;
    }
    const QString base = fixtures.base();
    QTextStream(stdout) << "serving " << fixtures.cards().size() << " cards and the deck fixtures from " << dir << " at " << base << "\n"
                        << "start the program with:\n"
                        << "  HEARTHLARK_CARD_DATABASE_URL=" << base << " "
                        << hl::cards::DeckServiceClient::kArchidektVariable << "=" << base << " "
                        << hl::cards::DeckServiceClient::kMoxfieldVariable << "=" << base << " hearthlark\n"
                        << "deck links that then come from here:\n"
                        << "  https://archidekt.com/decks/1234567\n"
                        << "  https://www.moxfield.com/decks/goose-Food_1\n"
                        << Qt::flush;
    return app.exec();
}
