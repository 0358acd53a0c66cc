/*
 * Turns pasted text or a deck link into a finished deck list. import() sorts the input: a
 * recognized link is fetched from its service, any other single address is refused, and the rest
 * is parsed as a decklist. Both good paths meet in check(), which looks the names up in the card
 * database and lets assemble() join the records with the entries. The result or the failure
 * arrives through `done`, while `progress` is told before each slow step.
 */
#include "cards/deckimporter.h"

#include "cards/cardrecord.h"
#include "cards/cardtexts.h"
#include "cards/decklink.h"
#include "cards/deckserviceclient.h"
#include "cards/decktext.h"
#include "core/clock.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace hl::cards {

namespace {
const QString kFaceSeparator = QStringLiteral(" // ");
}

DeckImporter::DeckImporter(CardDatabaseClient& cards, DeckServiceClient& services, const Clock& clock)
    : m_cards(cards), m_services(services), m_clock(clock)
{
}

// "Fire // Ice" gives "Fire"; a name without the separator comes back unchanged.
QString DeckImporter::frontName(const QString& name)
{
    const qsizetype at = name.indexOf(kFaceSeparator);
    return at < 0 ? name : name.left(at);
}

void DeckImporter::import(const QString& text, const QObject* context, Progress progress, Callback<DeckList> done)
{
    // The failure is posted instead of calling `done` from inside import(). `guarded` records
    // whether a context was given at all, since a null QPointer alone cannot tell "no context"
    // from "context destroyed", and only the latter must silence `done`.
    const auto fail = [this, guard = QPointer<const QObject>(context), guarded = context != nullptr, done](const QString& message) {
        m_lifetime.post([guard, guarded, done, message] {
                if (!guarded || guard)
                    done(Answer<DeckList>::failure(message));
            });
    };

    if (const auto link = DeckLink::recognize(text)) {
        // The link is gone by the time the answer comes, so the callback takes copies of its
        // service name and address.
        const QString source = link->serviceName();
        progress(texts::readingDeckFrom(source));
        const QString url = link->url;
        m_services.fetch(*link, context,
                         [this, context, progress, done, source, url](const Answer<ServiceDeck>& answer) {
                             if (!answer.ok()) {
                                 done(answer.unsuccessful<DeckList>());
                                 return;
                             }
                             // A name of blanks only counts as missing, but any other name is kept
                             // with its spaces.
                             const QString name = answer.value->name.trimmed().isEmpty() ? texts::defaultDeckName()
                                                                                         : answer.value->name;
                             check(name, source, url, answer.value->deck, context, progress, done);
                         });
        return;
    }
    // Tested after the known links and before parsing, or a foreign address would be read as a
    // card line.
    if (DeckLink::isSingleAddress(text)) {
        fail(texts::onlyDeckLinks());
        return;
    }
    const ParsedDeck deck = DeckText::parse(text);
    if (deck.entries.isEmpty()) {
        fail(texts::noCardsFound());
        return;
    }
    check(DeckText::deckName(text), DeckList::kSourceText, {}, deck, context, progress, std::move(done));
}

void DeckImporter::check(const QString& name, const QString& source, const QString& url, const ParsedDeck& deck,
                         const QObject* context, const Progress& progress, Callback<DeckList> done)
{
    // Only a fetched deck can be empty here, as import() has already turned away empty pasted
    // text.
    if (deck.entries.isEmpty()) {
        done(Answer<DeckList>::failure(texts::noCardsFound()));
        return;
    }
    progress(texts::checkingCards(deck.entries.size()));
    // Cards are asked for by their front name; assemble() later matches the entries under either
    // form.
    QStringList lookups;
    for (const DeckEntry& entry : deck.entries)
        lookups.append(frontName(entry.name));
    m_cards.cardsByNames(lookups, context, [this, name, source, url, deck, done](const Answer<CardsByNames>& answer) {
        if (!answer.ok())
            done(answer.unsuccessful<DeckList>());
        else
            done(Answer<DeckList>::success(assemble(name, source, url, deck, *answer.value, m_clock.nowMs())));
    });
}

DeckList DeckImporter::assemble(const QString& name, const QString& source, const QString& url,
                                const ParsedDeck& deck, const CardsByNames& lookup, qint64 importedAt)
{
    // Each card is filed under all the names cardNames() gives, in lower case, so an entry matches
    // whatever its capitals. If two cards share a name, the later one wins.
    QHash<QString, QJsonObject> byName;
    for (const QJsonObject& card : lookup.found)
        for (const QString& cardName : cardNames(card))
            byName.insert(cardName.toLower(), card);

    DeckList list;
    list.name = name;
    list.source = source;
    list.url = url;
    list.importedAt = importedAt;
    list.unknown = lookup.notFound;

    QStringList recognition;
    QSet<QString> recognized;
    QSet<QString> tokens;
    for (const DeckEntry& entry : deck.entries) {
        auto it = byName.constFind(entry.name.toLower());
        // The name as written goes first, then its front half, so "Fire // Ice" still matches a
        // card filed under "Fire".
        if (it == byName.constEnd())
            it = byName.constFind(frontName(entry.name).toLower());
        if (it == byName.constEnd()) {
            if (!list.unknown.contains(entry.name))
                list.unknown.append(entry.name);
            // An unknown entry is only listed as such: it adds no card, name or token.
            continue;
        }
        // The set tells what is already there while the list keeps the deck's order. A card on two
        // lines adds its names once, yet both lines stay in list.cards.
        for (const QString& cardName : cardNames(*it))
            if (!recognized.contains(cardName)) {
                recognized.insert(cardName);
                recognition.append(cardName);
            }
        for (const QJsonValue& part : it->value(QStringLiteral("all_parts")).toArray()) {
            const QJsonObject related = part.toObject();
            const QString tokenName = cardText(related, QStringLiteral("name"));
            // Related parts of other kinds are skipped, as just the tokens a card makes are
            // wanted.
            if (cardText(related, QStringLiteral("component")) == QLatin1String("token") && !tokenName.isEmpty())
                tokens.insert(tokenName);
        }
        // The record's spelling replaces the typed one: "sol ring" becomes "Sol Ring".
        const QString canonical = cardText(*it, QStringLiteral("name"));
        list.cards.append({canonical.isEmpty() ? entry.name : canonical, entry.count, entry.commander});
    }

    for (const QString& commander : deck.commanders) {
        // No more than two commanders are kept, the first ones in the deck's order; one without a
        // record keeps its typed name.
        if (list.commanders.size() == 2)
            break;
        const auto it = byName.constFind(commander.toLower());
        list.commanders.append(it == byName.constEnd() ? commander : cardText(*it, QStringLiteral("name")));
    }

    list.tokens = QStringList(tokens.begin(), tokens.end());
    // A QSet has no fixed order, so sorting gives the same list on each import.
    std::sort(list.tokens.begin(), list.tokens.end());
    list.names = recognition;
    // The names are the cards' in deck order, then the tokens'; a token sharing a card's name is
    // not added twice.
    for (const QString& token : std::as_const(list.tokens))
        if (!recognized.contains(token))
            list.names.append(token);
    return list;
}

} // namespace hl::cards
