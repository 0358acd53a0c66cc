// deck-parse: reads a decklist file the way the deck import does, without the network, and prints
// the deck name, the entries and the commanders as one JSON object.
#include "cards/decktext.h"
#include "tools/commands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace hl::tools {

int runDeckParse(const QStringList& args)
{
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: hearthlark-tool deck-parse FILE|-\n";
        return 2;
    }
    QFile file(args.first());
    const bool opened = args.first() == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                            : file.open(QIODevice::ReadOnly);
    if (!opened) {
        QTextStream(stderr) << "deck-parse: cannot read " << args.first() << ": " << file.errorString() << "\n";
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());

    const cards::ParsedDeck deck = cards::DeckText::parse(text);
    QJsonArray entries;
    for (const cards::DeckEntry& entry : deck.entries)
        entries.append(entry.toJson());
    const QJsonObject out{{QStringLiteral("name"), cards::DeckText::deckName(text)},
                          {QStringLiteral("entries"), entries},
                          {QStringLiteral("commanders"), QJsonArray::fromStringList(deck.commanders)}};
    QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace hl::tools
