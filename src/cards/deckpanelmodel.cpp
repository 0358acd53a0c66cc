/*
 * Drives the deck panel: it feeds typed or dropped text to the importer, stores the result in the
 * DeckStore and republishes the store's state to QML. The getters read the store on each call, so
 * what the view shows depends on the notify signals being emitted after a change. m_progress
 * doubles as the "import is running" flag, because importing() only tests whether it is empty. The
 * form is open while there is no deck or m_replacing is set, and its state is announced through
 * formChanged.
 */
#include "cards/deckpanelmodel.h"

#include "cards/cardservices.h"
#include "cards/cardtexts.h"
#include "cards/deckimporter.h"
#include "cards/deckstore.h"

#include <QCollator>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace hl::cards {

DeckPanelModel::DeckPanelModel(QObject* parent) : QObject(parent) { }

DeckPanelModel::~DeckPanelModel() = default;

void DeckPanelModel::setServices(CardServices* services)
{
    if (services == m_services)
        return;
    // Dropped before the switch, so the previous store no longer calls into this model.
    m_subscriptions.clear();
    m_services = services;
    if (DeckStore* decks = m_services ? m_services->decks() : nullptr) {
        m_subscriptions += decks->deckChanged.on([this] { refreshDeck(); });
        m_subscriptions += decks->deckOnlyChanged.on([this](bool) { Q_EMIT deckOnlyChanged(); });
    }
    Q_EMIT servicesChanged();
    Q_EMIT deckOnlyChanged();
    // Run even without services: hasDeck() is then false, and the rows of the previous deck are
    // cleared.
    refreshDeck();
}

void DeckPanelModel::setOwnCommanders(const QStringList& names)
{
    if (names == m_ownCommanders)
        return;
    m_ownCommanders = names;
    Q_EMIT ownCommandersChanged();
    // commandersAreMine() and the button text compare the deck with this list, so they change
    // along with it.
    Q_EMIT commandersStateChanged();
}

bool DeckPanelModel::hasDeck() const
{
    return m_services && m_services->decks() && m_services->decks()->deck();
}

void DeckPanelModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    // canImport() depends on the text but is notified by formChanged.
    Q_EMIT formChanged();
}

QString DeckPanelModel::importButtonText() const
{
    return importing() ? m_progress : texts::importDeck();
}

QString DeckPanelModel::deckName() const
{
    return hasDeck() ? m_services->decks()->deck()->name : QString();
}

QString DeckPanelModel::deckSource() const
{
    return hasDeck() ? m_services->decks()->deck()->source : QString();
}

QString DeckPanelModel::summary() const
{
    if (!hasDeck())
        return {};
    const DeckList deck = *m_services->decks()->deck();
    return texts::deckSummary(deck.size(), deck.cards.size(), deck.tokens.size(), deck.unknown);
}

bool DeckPanelModel::deckOnly() const
{
    return m_services && m_services->decks() && m_services->decks()->deckOnly();
}

void DeckPanelModel::setDeckOnly(bool on)
{
    // Nothing is emitted here; deckOnlyChanged follows from the subscription made in setServices.
    if (m_services && m_services->decks())
        m_services->decks()->setDeckOnly(on);
}

QString DeckPanelModel::deckOnlyHint() const
{
    return hasDeck() ? texts::onlyMyDeckHint(m_services->decks()->deck()->names.size()) : QString();
}

bool DeckPanelModel::hasCommanders() const
{
    return hasDeck() && !m_services->decks()->deck()->commanders.isEmpty();
}

QString DeckPanelModel::commandersText() const
{
    return hasCommanders() ? texts::commandersLine(m_services->decks()->deck()->commanders) : QString();
}

bool DeckPanelModel::commandersAreMine() const
{
    // Needed because all_of is true for an empty list, which would call a deck without commanders
    // the player's own.
    if (!hasCommanders())
        return false;
    const QStringList commanders = m_services->decks()->deck()->commanders;
    return std::all_of(commanders.begin(), commanders.end(),
                       [this](const QString& name) { return m_ownCommanders.contains(name); });
}

QString DeckPanelModel::setCommandersText() const
{
    return commandersAreMine() ? texts::setAsYours() : texts::setAsMyCommander();
}

QString DeckPanelModel::hint() { return texts::deckHint(); }
QString DeckPanelModel::placeholder() { return texts::deckPlaceholder(); }
QString DeckPanelModel::moxfieldHint() { return texts::moxfieldHint(); }
QString DeckPanelModel::cancelText() { return texts::cancel(); }
QString DeckPanelModel::deckOnlyText() { return texts::onlyMyDeck(); }
QString DeckPanelModel::cardsText() { return texts::cardsSection(); }
QString DeckPanelModel::commanderMark() { return texts::commanderMark(); }
QString DeckPanelModel::replaceText() { return texts::replaceDeck(); }
QString DeckPanelModel::removeText() { return texts::removeDeck(); }

void DeckPanelModel::refreshDeck()
{
    QList<QJsonObject> rows;
    if (hasDeck()) {
        // Sorts a copy, leaving the stored deck in its own order.
        QList<DeckEntry> sorted = m_services->decks()->deck()->cards;
        QCollator collator;
        // Names are ordered by the locale's rules, and entries the collator finds equal keep their
        // deck order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&collator](const DeckEntry& a, const DeckEntry& b) { return collator.compare(a.name, b.name) < 0; });
        for (const DeckEntry& entry : sorted)
            rows.append({{QStringLiteral("name"), entry.name},
                         {QStringLiteral("count"), entry.count},
                         {QStringLiteral("countText"), texts::countPrefix(entry.count)},
                         {QStringLiteral("commander"), entry.commander}});
    } else {
        // Without a deck the form is open anyway; clearing the flag keeps it from staying open
        // once the next deck arrives.
        m_replacing = false;
    }
    m_entries.setRecords(rows);
    Q_EMIT deckChanged();
    Q_EMIT commandersStateChanged();
    Q_EMIT formChanged();
}

void DeckPanelModel::setProgress(const QString& text)
{
    m_progress = text;
    Q_EMIT formChanged();
}

void DeckPanelModel::setError(const QString& text)
{
    m_error = text;
    Q_EMIT formChanged();
}

void DeckPanelModel::importDeck()
{
    if (!canImport() || !m_services || !m_services->importer() || !m_services->decks())
        return;
    setError({});
    // A non-empty progress text makes importing() true, which blocks a second import until the
    // callback clears it.
    setProgress(texts::readingDecklist());
    m_services->importer()->import(
        m_text, this, [this](const QString& progress) { setProgress(progress); },
        [this](const Answer<DeckList>& answer) {
            if (answer.ok()) {
                // Reset before setDeck, so that code reacting to the new deck already finds the
                // replace mode ended.
                m_replacing = false;
                // Cleared directly rather than with setText; the setProgress call at the end emits
                // the formChanged that canImport needs. On failure the text stays for another try.
                m_text.clear();
                Q_EMIT textChanged();
                m_services->decks()->setDeck(*answer.value);
                Q_EMIT imported(answer.value->name, int(answer.value->cards.size()));
            } else {
                setError(answer.error);
            }
            // Ends the import on both paths, as the empty text makes importing() false again.
            setProgress({});
        });
}

void DeckPanelModel::importFiles(const QList<QUrl>& urls)
{
    // Checked before setText, so a drop cannot overwrite the form's text during an import or while
    // the form is closed.
    if (urls.isEmpty() || importing() || !formOpen())
        return;
    const QUrl& first = urls.first();
    QFile file(first.toLocalFile());
    if (!first.isLocalFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxDroppedBytes) {
        setError(texts::notATextFile());
        return;
    }
    // Reads one byte past the limit, at most 1048577, because size() may not tell the real length,
    // for example when the file grows after the check. Getting that extra byte proves the file too
    // large.
    const QByteArray bytes = file.read(kMaxDroppedBytes + 1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The NUL test is separate because a zero byte is valid UTF-8 and would pass the decoder.
    if (decoder.hasError() || bytes.size() > kMaxDroppedBytes || bytes.contains('\0')) {
        setError(texts::notATextFile());
        return;
    }
    setText(text);
    importDeck();
}

void DeckPanelModel::replaceDeck()
{
    if (!hasDeck() || m_replacing)
        return;
    m_replacing = true;
    Q_EMIT formChanged();
}

void DeckPanelModel::cancelReplace()
{
    if (importing() || !m_replacing)
        return;
    m_replacing = false;
    // An error from the abandoned attempt must not show when the form is opened again.
    m_error.clear();
    Q_EMIT formChanged();
}

void DeckPanelModel::removeDeck()
{
    if (m_services && m_services->decks())
        m_services->decks()->setDeck(std::nullopt);
}

void DeckPanelModel::setAsMyCommanders()
{
    // Only asks for the change; the button state follows when setOwnCommanders brings the new
    // list.
    if (hasCommanders() && !commandersAreMine())
        Q_EMIT commandersRequested(m_services->decks()->deck()->commanders);
}

void DeckPanelModel::toggleCards()
{
    m_cardsOpen = !m_cardsOpen;
    Q_EMIT cardsOpenChanged();
}

} // namespace hl::cards
