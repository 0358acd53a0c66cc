/*
 * Holds one player's view of the game and turns the panel's controls into calls on the document. A
 * notification from the document runs refresh, which takes the new snapshot, finds the player in
 * it, asks for commander cards not yet requested and recomputes the cached lists. Single values
 * are read from the snapshot when asked for. The controls leave the cached game values alone: a
 * change goes to the document and shows up here through the next refresh. m_player comes out of
 * the snapshot that m_state keeps alive, so the two must be replaced together.
 */
#include "playerpanelmodel.h"

#include "cards/carddatabaseclient.h"
#include "cards/cardservices.h"
#include "game/gamedocument.h"
#include "mana.h"
#include "panelvalues.h"
#include "seattexts.h"

#include <QVariantMap>

namespace hl::seat {

namespace {

const QString kPoisonColour = QStringLiteral("#7dc242");
const QString kDamageColour = QStringLiteral("#ff9f7a");
const QString kTaxColour = QStringLiteral("#9ecbff");
const QString kSeatColours[6] = {QStringLiteral("#d9a846"), QStringLiteral("#4ea8de"), QStringLiteral("#e5704d"),
                                 QStringLiteral("#5fb86a"), QStringLiteral("#a98ae6"), QStringLiteral("#e88fb4")};

// Wraps any seat number into the six colours. Adding 6 handles negative numbers, whose remainder
// is negative in C++: seat -1 gives -1, then 5, and seat 7 gives 1.
QString seatColour(int seat)
{
    return kSeatColours[((seat % 6) + 6) % 6];
}

QString capitalised(const QString& key)
{
    return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
}

// Two slots when the player has more than one commander, else one.
int slotsOf(const game::PlayerState& player)
{
    return player.commanders.size() > 1 ? 2 : 1;
}

} // namespace

PlayerPanelModel::PlayerPanelModel(game::GameDocument& document, QString playerId, cards::CardServices* services,
                                   QObject* parent)
    : QObject(parent), m_document(document), m_playerId(std::move(playerId)), m_services(services),
      m_own(m_playerId == document.me())
{
    // The subscription reports later changes; the direct refresh below fills the model from the
    // current snapshot, so it has values before the first notification.
    m_off = m_document.subscribe([this] { refresh(); });
    refresh();
}

// The subscribed callback captures this, so it has to be removed before the object is gone.
PlayerPanelModel::~PlayerPanelModel()
{
    if (m_off)
        m_off();
}

void PlayerPanelModel::refresh()
{
    // Assigning m_state may free the old snapshot, which leaves the old m_player dangling until
    // the next line replaces it. Nothing may read m_player between the two.
    m_state = m_document.getSnapshot();
    m_player = m_state ? m_state->seated(m_playerId) : nullptr;
    // Once a vote is open for this player, the question whether to start one is moot, so the
    // confirmation is dropped.
    if (m_confirming && voteOpen())
        m_confirming = false;
    lookUpCommanders();
    updateLists();
    // Sent on each refresh without comparing values, and after the lists are up to date, so a
    // handler that reads both sees the same snapshot.
    Q_EMIT changed();
}

namespace {

// Stores the value only if it differs and tells whether it did. Callers emit their signal after
// this returns true, so that listeners already read the new value.
template <typename T>
bool replace(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void PlayerPanelModel::updateLists()
{
    if (replace(m_chips, computeChips()))
        Q_EMIT chipsChanged();
    if (replace(m_damageRows, computeDamageRows()))
        Q_EMIT damageRowsChanged();
    if (replace(m_counterRows, computeCounterRows()))
        Q_EMIT counterRowsChanged();
    if (replace(m_taxRows, computeTaxRows()))
        Q_EMIT taxRowsChanged();
    if (replace(m_commanders, m_player ? m_player->commanders : QStringList()))
        Q_EMIT commandersChanged();
    if (replace(m_commanderBadges, computeCommanderBadges()))
        Q_EMIT commanderBadgesChanged();
    // A board that is missing or not an object clears m_board, which makes hasBoard false.
    const QJsonValue board = m_state ? m_state->boards.value(m_playerId) : QJsonValue();
    std::optional<BoardMana> mana = board.isObject() ? std::optional(boardMana(board.toObject())) : std::nullopt;
    // BoardMana has no comparison of its own, so its fields are compared here. A field added to
    // BoardMana must be added here too, or a change in it alone would send no signal.
    const bool sameMana = mana.has_value() == m_board.has_value()
                       && (!mana || (mana->total == m_board->total && mana->colours == m_board->colours
                                     && mana->lines == m_board->lines));
    if (!sameMana) {
        m_board = std::move(mana);
        Q_EMIT manaChanged();
    }
}

// Requests each commander's card by name, once per name for the life of the model. The mark in
// m_asked is set before the request, so refreshes that arrive while it is pending do not repeat
// it.
void PlayerPanelModel::lookUpCommanders()
{
    if (!m_services || !m_player)
        return;
    for (const QString& name : m_player->commanders) {
        if (m_asked[name])
            continue;
        m_asked[name] = true;
        m_services->cards().cardByName(name, this, [this, name](const cards::Answer<QJsonObject>& answer) {
            // A cancelled lookup says nothing about the card, so the mark is taken back and the
            // next refresh asks again. After any other answer, a failed one included, the mark
            // stays.
            if (answer.cancelled) {
                m_asked[name] = false;
                return;
            }
            m_cards[name] = answer.value;
            // The answer may arrive long after the request, so the badges are recomputed from the
            // current player. If that player no longer has this commander, the badges come out
            // equal and no signal is sent.
            if (replace(m_commanderBadges, computeCommanderBadges()))
                Q_EMIT commanderBadgesChanged();
        });
    }
}

void PlayerPanelModel::push(const QJsonObject& event)
{
    m_document.push(event);
}

QString PlayerPanelModel::name() const
{
    // A player without a seat in the snapshot can still have an entry in its names; without a
    // snapshot the name is empty.
    return m_player ? m_player->name : m_state ? m_state->names.value(m_playerId) : QString();
}

int PlayerPanelModel::seat() const
{
    return m_player ? m_player->seat : 0;
}

double PlayerPanelModel::life() const
{
    return m_player ? m_player->life : 0;
}

QString PlayerPanelModel::lifeLevel() const
{
    const double value = life();
    if (value <= 0)
        return QStringLiteral("danger");
    if (value <= 10)
        return QStringLiteral("warning");
    return {};
}

QVariantList PlayerPanelModel::computeChips() const
{
    QVariantList chips;
    if (!m_player)
        return chips;
    const auto chip = [&](const char* kind, const QString& text, const QString& colour, const QString& tip) {
        chips.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                                 {QStringLiteral("text"), text},
                                 {QStringLiteral("colour"), colour},
                                 {QStringLiteral("tip"), tip}});
    };
    // A chip appears only for a value above 0, and the order of these three checks is the order on
    // the tile.
    if (m_player->poison > 0)
        chip("poison", texts::poisonChip(m_player->poison), kPoisonColour, texts::poisonTip());
    if (const double damage = largestCommanderDamage(*m_player); damage > 0)
        chip("damage", texts::commanderDamageChip(damage), kDamageColour, texts::commanderDamageTip());
    if (const double tax = taxInMana(*m_player); tax > 0)
        chip("tax", texts::taxChip(tax), kTaxColour, texts::taxTip());
    return chips;
}

void PlayerPanelModel::setDetailsOpen(bool open)
{
    if (open == m_detailsOpen)
        return;
    m_detailsOpen = open;
    // The confirmation is announced by changed rather than detailsOpenChanged, so closing the
    // popover while it is showing sends both.
    if (!open && m_confirming) {
        m_confirming = false;
        Q_EMIT changed();
    }
    Q_EMIT detailsOpenChanged();
}

QString PlayerPanelModel::detailsTitle() const
{
    return texts::details(name());
}

bool PlayerPanelModel::noOpponents() const
{
    if (!m_state)
        return true;
    for (const game::PlayerState& other : m_state->players)
        if (other.id != m_playerId)
            return false;
    return true;
}

// Builds one row per commander slot of each other player, with the damage this tile's player took
// from it. An opponent with two commanders gives two rows; one with no commander named yet still
// gives a row for slot 0, labelled with the player's name alone.
QVariantList PlayerPanelModel::computeDamageRows() const
{
    QVariantList rows;
    if (!m_state)
        return rows;
    for (const game::PlayerState& other : m_state->players) {
        if (other.id == m_playerId)
            continue;
        // Without a damage record from that opponent the rows stay, with the value 0.
        const auto* damage = m_player ? m_player->cmdrFrom(other.id) : nullptr;
        for (int slot = 0; slot < slotsOf(other); ++slot) {
            QString label = other.name;
            if (slot < other.commanders.size())
                label += texts::nameSeparator() + other.commanders[slot];
            else if (slot == 1)
                label += texts::nameSeparator() + texts::partnerSuffix();
            rows.append(QVariantMap{{QStringLiteral("source"), other.id},
                                    {QStringLiteral("slot"), slot},
                                    {QStringLiteral("seat"), other.seat},
                                    {QStringLiteral("colour"), seatColour(other.seat)},
                                    {QStringLiteral("label"), label},
                                    {QStringLiteral("value"), damage ? (*damage)[size_t(slot)] : 0.0}});
        }
    }
    return rows;
}

// The rows are the same whether or not the player is seated, with zeros when not. Poison is stored
// apart from the other counters, so it gets its own row ahead of the loop; changeCounter takes the
// same keys back.
QVariantList PlayerPanelModel::computeCounterRows() const
{
    QVariantList rows;
    const auto row = [&](const QString& key, const QString& label, double value) {
        rows.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    };
    row(QStringLiteral("poison"), texts::poison(), m_player ? m_player->poison : 0);
    for (int i = 0; i < game::kPlayerCounterCount; ++i) {
        const QString key = game::playerCounterKey(game::PlayerCounter(i));
        row(key, capitalised(key), m_player ? m_player->counters[size_t(i)] : 0);
    }
    return rows;
}

QVariantList PlayerPanelModel::computeTaxRows() const
{
    QVariantList rows;
    if (!m_player)
        return rows;
    for (int slot = 0; slot < slotsOf(*m_player); ++slot) {
        // Before a commander is set there is one row, labelled by its slot instead of a name.
        const QString label = slot < m_player->commanders.size() ? m_player->commanders[slot] : texts::commanderSlot(slot);
        rows.append(QVariantMap{{QStringLiteral("slot"), slot},
                                {QStringLiteral("label"), label + texts::castsSuffix()},
                                {QStringLiteral("value"), castsOf(*m_player, slot)}});
    }
    return rows;
}

QString PlayerPanelModel::taxHint() const
{
    return texts::taxHint(m_player ? taxInMana(*m_player) : 0);
}

bool PlayerPanelModel::isMonarch() const
{
    return m_state && m_state->monarch == m_playerId;
}

bool PlayerPanelModel::hasInitiative() const
{
    return m_state && m_state->initiative == m_playerId;
}

QString PlayerPanelModel::monarchText() const
{
    return isMonarch() ? texts::removeMonarch() : texts::makeMonarch();
}

QString PlayerPanelModel::initiativeText() const
{
    return hasInitiative() ? texts::removeInitiative() : texts::initiative();
}

// The own tile does not report a vote against its own player. voteHint and voted rely on this
// check before they read the kick entry: it ensures that the snapshot exists and has one.
bool PlayerPanelModel::voteOpen() const
{
    return !m_own && m_state && m_state->kicks.contains(m_playerId);
}

QString PlayerPanelModel::voteHint() const
{
    if (!voteOpen())
        return {};
    const game::OpenKick& kick = m_state->kicks[m_playerId];
    QStringList names;
    for (const QString& voter : kick.voters) {
        const game::PlayerState* player = m_state->seated(voter);
        names.append(player ? player->name : texts::someone());
    }
    return texts::voteHint(name(), kick.voters.size(), kick.needed, names.join(QStringLiteral(", ")));
}

bool PlayerPanelModel::voted() const
{
    return voteOpen() && m_state->kicks[m_playerId].voters.contains(m_document.me());
}

QString PlayerPanelModel::voteButtonText() const
{
    return voted() ? texts::youVoted() : texts::agreeRemove();
}

QString PlayerPanelModel::ownCommandersHeading() const
{
    return texts::ownCommanderHeading(commanders().size());
}

QStringList PlayerPanelModel::commanders() const
{
    return m_commanders;
}

bool PlayerPanelModel::showSearch() const
{
    return m_own && commanders().size() < 2;
}

QString PlayerPanelModel::searchPlaceholder() const
{
    return commanders().isEmpty() ? texts::setCommander() : texts::addPartner();
}

// Builds a badge per commander from its name, the casts of its slot and its card if one has
// arrived. A pending and a failed lookup look the same here: loaded is false, there are no pips
// and the tip holds only the name.
QVariantList PlayerPanelModel::computeCommanderBadges() const
{
    QVariantList badges;
    if (!m_player)
        return badges;
    for (int slot = 0; slot < m_player->commanders.size(); ++slot) {
        const QString& name = m_player->commanders[slot];
        const auto found = m_cards.find(name);
        const std::optional<QJsonObject> card = found != m_cards.end() ? found->second : std::nullopt;
        const double casts = castsOf(*m_player, slot);
        QVariantList pips;
        if (card) {
            const QStringList symbols = manaSymbols(cardCost(*card));
            // A card without mana symbols gets no pips at all, even when taxed, since addTax on an
            // empty list would return the tax as a lone symbol. With symbols "2, G" and 3 casts
            // the tax is 6 and the pips read 8 and G.
            if (!symbols.isEmpty())
                pips = pipMaps(addTax(symbols, int(2 * casts)));
        }
        badges.append(QVariantMap{{QStringLiteral("name"), name},
                                  {QStringLiteral("slot"), slot},
                                  {QStringLiteral("loaded"), card.has_value()},
                                  {QStringLiteral("pips"), pips},
                                  {QStringLiteral("tip"), commanderTooltipLines(name, card, casts).join(u'\n')}});
    }
    return badges;
}

QVariantList PlayerPanelModel::manaPips() const
{
    QVariantList pips;
    if (!m_board)
        return pips;
    for (const auto& [letter, count] : m_board->colours)
        pips.append(QVariantMap{{QStringLiteral("letter"), letter},
                                {QStringLiteral("colour"), symbolColour(letter)},
                                {QStringLiteral("count"), count}});
    return pips;
}

QString PlayerPanelModel::manaTip() const
{
    return m_board ? m_board->lines.join(u'\n') : QString();
}

void PlayerPanelModel::changeLife(int delta)
{
    push(game::build::life(m_playerId, delta));
}

void PlayerPanelModel::wheelLife(int angleDeltaY)
{
    changeLife(angleDeltaY > 0 ? 1 : -1);
}

void PlayerPanelModel::changePoison(int delta)
{
    push(game::build::poison(m_playerId, delta));
}

void PlayerPanelModel::changeCommanderDamage(const QString& source, int slot, int delta)
{
    // A slot other than 0 or 1 is ignored, as in changeTax, so no event is pushed for it.
    if (slot == 0 || slot == 1)
        push(game::build::commanderDamage(m_playerId, source, slot, delta));
}

void PlayerPanelModel::changeCounter(const QString& key, int delta)
{
    // The counter rows list poison beside the other counters, but it has an event of its own, so
    // its key is sorted out first.
    if (key == u"poison") {
        changePoison(delta);
        return;
    }
    const game::PlayerCounter counter = game::playerCounterFromKey(key);
    // An unknown key maps to None and is dropped without an event.
    if (counter != game::PlayerCounter::None)
        push(game::build::playerCounter(m_playerId, counter, delta));
}

void PlayerPanelModel::changeTax(int slot, int delta)
{
    if (slot == 0 || slot == 1)
        push(game::build::commanderTax(m_playerId, slot, delta));
}

void PlayerPanelModel::toggleMonarch()
{
    // An event without a player takes the title away; one with this player's id gives it to them.
    // The choice follows the latest snapshot.
    push(game::build::monarch(isMonarch() ? std::nullopt : std::optional<QString>(m_playerId)));
}

void PlayerPanelModel::toggleInitiative()
{
    push(game::build::initiative(hasInitiative() ? std::nullopt : std::optional<QString>(m_playerId)));
}

void PlayerPanelModel::vote()
{
    if (!m_own)
        m_document.voteKick(m_playerId);
}

// First step of a removal: it only raises the confirmation. startVote then casts the vote and
// cancelRemoval drops the question; both lower the flag again, as does closing the popover.
void PlayerPanelModel::askRemoval()
{
    if (m_own || m_confirming)
        return;
    m_confirming = true;
    Q_EMIT changed();
}

void PlayerPanelModel::startVote()
{
    // Lowered before voting, so that a refresh set off by the vote already finds the question
    // closed. The signal below covers the case where no refresh follows.
    m_confirming = false;
    vote();
    Q_EMIT changed();
}

void PlayerPanelModel::cancelRemoval()
{
    if (!m_confirming)
        return;
    m_confirming = false;
    Q_EMIT changed();
}

// Sends the document the whole new list rather than the added name. m_commanders stays as it is
// until a refresh brings the new list back. Blank names and calls on another player's tile do
// nothing.
void PlayerPanelModel::addCommander(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!m_own || trimmed.isEmpty())
        return;
    QStringList list = commanders();
    list.append(trimmed);
    m_document.setCommanders(list);
}

void PlayerPanelModel::removeCommander(int index)
{
    QStringList list = commanders();
    // The index comes from the view and refers to the cached list, so it is checked against that
    // list before use.
    if (!m_own || index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    m_document.setCommanders(list);
}

} // namespace hl::seat
