/*
 * Turns the open identification into the texts, flags and card the panel shows. setState() stores
 * each new snapshot, and most getters derive their answer from it on demand, so one changed signal
 * refreshes them together. Two loaders fetch cards: one for the selected candidate, one for a name
 * the user picked; a stored pick takes precedence over the candidate until another candidate is
 * selected or a new identification begins. Tracking corrections are likewise worked out afresh
 * from the board, the state and the shown choice whenever they are asked for.
 */
#include "recognition/identifypanelmodel.h"

#include "cards/cardrecord.h"
#include "game/fold.h"

#include <cmath>

namespace hl::recognition {

namespace {

using State = RecognitionStatus::State;

// Rounds to the nearest whole number: 0.876 gives 88.
int percent(double fraction)
{
    return int(std::lround(fraction * 100));
}

} // namespace

IdentifyPanelModel::IdentifyPanelModel(cards::CardServices* services, QObject* parent)
    : QObject(parent), m_services(services)
{
    m_candidateLoader.setServices(services);
    m_pickLoader.setServices(services);
    // A fetched candidate needs only a refresh, because card() reads it straight from the loader.
    // A fetched pick goes through onPickLoaded(), which has to store the card or the error before
    // anyone is told.
    connect(&m_candidateLoader, &cards::CardLoader::resultChanged, this, &IdentifyPanelModel::changed);
    connect(&m_pickLoader, &cards::CardLoader::resultChanged, this, &IdentifyPanelModel::onPickLoaded);
}

void IdentifyPanelModel::setState(const std::optional<IdentifyState>& state)
{
    // Opening, closing and a changed token all count as fresh; a progress report for the same
    // identification does not, so it keeps the user's selection and pick.
    const bool fresh = !state || !m_state || state->token != m_state->token;
    // True only for the snapshot in which the result first appears. Later snapshots of the same
    // token carry the result too, and must not start the fetch again.
    const bool resultCame = state && state->result && !(m_state && !fresh && m_state->result);
    m_state = state;
    if (fresh) {
        m_selected = 0;
        m_picked = {};
        m_searchError.clear();
        m_pickLoader.load({}, {});
        m_candidateLoader.load({}, {});
    }
    // Runs after the reset above, so a fresh state that already carries a result loads its first
    // candidate.
    if (resultCame)
        loadSelected();
    Q_EMIT changed();
}

void IdentifyPanelModel::setPlayers(const QJsonArray& players)
{
    // An unchanged list emits nothing, which spares the bindings a needless refresh.
    if (players == m_players)
        return;
    m_players = players;
    Q_EMIT playersChanged();
}

QString IdentifyPanelModel::heading() const
{
    if (!m_state)
        return {};
    return m_state->mine ? QStringLiteral("On your camera")
                         : QStringLiteral("On ") + m_state->ownerName + QStringLiteral("'s camera");
}

QString IdentifyPanelModel::errorText() const
{
    return m_state && m_state->error ? *m_state->error : QString();
}

bool IdentifyPanelModel::waiting() const
{
    // A pick ends the waiting even when no result has come yet.
    return m_state && !m_state->error && !m_state->result && !picked();
}

QString IdentifyPanelModel::waitingText() const
{
    if (!waiting())
        return {};
    const std::optional<RecognitionStatus>& status = m_state->status;
    if (!status)
        return QStringLiteral("Identifying\u2026");
    switch (status->state) {
    case State::Loading: {
        // With the detail "Models" and a progress of 0.42 this reads "Models… 42%"; without a
        // progress value it stops at the ellipsis.
        QString text = status->detail + QStringLiteral("\u2026");
        if (status->progress)
            text += QStringLiteral(" ") + QString::number(percent(*status->progress)) + QStringLiteral("%");
        return text;
    }
    case State::Unavailable:
    case State::Error:
        return status->reason;
    case State::Idle:
    case State::Ready:
        break;
    }
    return QStringLiteral("Identifying\u2026");
}

bool IdentifyPanelModel::waitingFailed() const
{
    return waiting() && m_state->status
           && (m_state->status->state == State::Unavailable || m_state->status->state == State::Error);
}

bool IdentifyPanelModel::loading() const
{
    return waiting() && m_state->status && m_state->status->state == State::Loading;
}

int IdentifyPanelModel::progressPercent() const
{
    // Also 0 while loading without a known progress, so 0 alone does not tell whether loading is
    // under way.
    return loading() && m_state->status->progress ? percent(*m_state->status->progress) : 0;
}

bool IdentifyPanelModel::hasCard() const
{
    // Says that a result or a pick exists, not that the candidate's card has been fetched. Until
    // it has, card() can still be empty, which is what canShow() tests.
    return m_state && (m_state->result || picked());
}

QString IdentifyPanelModel::badgeText() const
{
    if (!hasCard())
        return {};
    if (picked())
        return QStringLiteral("Picked by you");
    // Without a pick, hasCard() guarantees a result, so the dereference is valid. Confidence is
    // tested first: a result both confident and approximate gets the confident badge.
    if (m_state->result->confident)
        return QStringLiteral("Confident match");
    if (m_state->result->approximate)
        return QStringLiteral("Couldn't outline the card: best guess");
    return QStringLiteral("Not sure: check the alternatives");
}

bool IdentifyPanelModel::badgeSure() const
{
    return hasCard() && (picked() || m_state->result->confident);
}

QJsonObject IdentifyPanelModel::card() const
{
    if (!m_state)
        return {};
    return picked() ? m_picked : m_candidateLoader.card();
}

bool IdentifyPanelModel::searchVisible() const
{
    return m_state && (m_state->result || picked() || m_state->error);
}

QString IdentifyPanelModel::searchPlaceholder() const
{
    if (!searchVisible())
        return {};
    return hasCard() ? QStringLiteral("Not it? Search for the right card\u2026")
                     : QStringLiteral("Search for the card by name\u2026");
}

bool IdentifyPanelModel::showCandidates() const
{
    // A lone candidate is already the card on show, so a list of alternatives starts at two.
    return m_state && m_state->result && m_state->result->candidates.size() > 1;
}

QVariantList IdentifyPanelModel::candidates() const
{
    QVariantList list;
    if (!showCandidates())
        return list;
    const auto& all = m_state->result->candidates;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Candidate& c = all[i];
        const QString name = cards::displayName(toJson(c.card));
        // A set "abc" with score 0.873 gives "ABC · 87". While a pick is shown no row is marked
        // selected, although m_selected keeps its index.
        list.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("detail"), c.card.set.toUpper() + QStringLiteral(" \u00b7 ")
                                                               + QString::number(percent(c.score))},
                                {QStringLiteral("selected"), !picked() && int(i) == m_selected}});
    }
    return list;
}

QString IdentifyPanelModel::finderLabel(Finder finder)
{
    switch (finder) {
    case Finder::Detector:
        return QStringLiteral("card detector");
    case Finder::Classical:
        return QStringLiteral("edge finder");
    case Finder::Given:
        return QStringLiteral("outline you drew");
    case Finder::Fallback:
        return QStringLiteral("guessed outline");
    }
    // Reached only by a value outside the listed finders.
    return {};
}

QString IdentifyPanelModel::footer() const
{
    if (!m_state || !m_state->result)
        return {};
    const IdentifyResult& r = *m_state->result;
    const QString dot = QStringLiteral(" \u00b7 ");
    // The time is the sum of the three stages: 12, 30 and 5 show as "47 ms".
    return r.backend + dot + QString::number(r.timing.detect + r.timing.embed + r.timing.match) + QStringLiteral(" ms")
           + dot + finderLabel(r.finder) + dot + QStringLiteral("models ") + r.modelVersion;
}

void IdentifyPanelModel::select(int index)
{
    if (!m_state || !m_state->result || index < 0 || index >= int(m_state->result->candidates.size()))
        return;
    m_selected = index;
    // The pick has to go, or card() would keep returning it instead of the candidate just
    // selected.
    m_picked = {};
    loadSelected();
    Q_EMIT changed();
}

void IdentifyPanelModel::loadSelected()
{
    // A result can come with no candidates; index 0 is then already out of range, and the loader
    // is given an empty request instead.
    if (!m_state || !m_state->result || m_selected >= int(m_state->result->candidates.size())) {
        m_candidateLoader.load({}, {});
        return;
    }
    const Candidate& c = m_state->result->candidates[std::size_t(m_selected)];
    // A candidate named by reading its title may have no id: it is fetched by its name.
    m_candidateLoader.load(c.card.id, c.card.name);
}

void IdentifyPanelModel::pickName(const QString& name)
{
    if (!m_state || name.trimmed().isEmpty())
        return;
    // The previous pick stays on show during the fetch; onPickLoaded() replaces it only when a
    // card has come.
    m_pickLoader.load({}, name);
}

void IdentifyPanelModel::onPickLoaded()
{
    if (m_pickLoader.loaded()) {
        m_picked = m_pickLoader.card();
        m_searchError.clear();
    } else if (!m_pickLoader.error().isEmpty()) {
        // A failed search leaves the earlier pick or candidate in place and only adds the error
        // text.
        m_searchError = m_pickLoader.error();
    } else {
        // Neither a card nor an error: nothing the panel shows has changed.
        return;
    }
    Q_EMIT changed();
}

void IdentifyPanelModel::showToTable()
{
    if (canShow())
        Q_EMIT share(card());
}

void IdentifyPanelModel::showTo(const QJsonObject& player)
{
    if (canShow())
        Q_EMIT shareTo(card(), player);
}

} // namespace hl::recognition

namespace hl::recognition {

void IdentifyPanelModel::setTrackedBoard(const std::optional<QJsonObject>& board)
{
    if (board == m_board)
        return;
    m_board = board;
    Q_EMIT changed();
}

std::optional<TrackingSection> IdentifyPanelModel::tracking() const
{
    // The error case counts too, so corrections can be offered for the clicked point even when
    // nothing was recognised.
    if (!m_state || !m_board || !(hasCard() || !errorText().isEmpty()))
        return std::nullopt;
    // Stays empty when there is neither a pick nor a candidate at the selected index, as after an
    // error with no search.
    std::optional<CardRef> target;
    if (picked()) {
        // The picked card's JSON keeps its number under "collector_number", while the reference is
        // read from "cn", so the fields are copied over one by one.
        const auto ref = cardRefFromJson(QJsonObject{{"id", m_picked.value("id")},
                                                     {"name", m_picked.value("name")},
                                                     {"set", m_picked.value("set")},
                                                     {"cn", m_picked.value("collector_number")}});
        target = ref;
    } else if (m_state->result && m_selected >= 0 && m_selected < int(m_state->result->candidates.size())) {
        target = m_state->result->candidates[std::size_t(m_selected)].card;
    }
    // The user's own outline wins here and the result's only fills in, the reverse of the order in
    // IdentifyFlow::mark().
    std::optional<Quad> outline = m_state->drawn;
    if (!outline && m_state->result)
        outline = m_state->result->quad;
    return trackingSection(game::cardAtPoint(*m_board, m_state->point), m_state->mine, outline, target, m_state->point);
}

bool IdentifyPanelModel::hasTracking() const
{
    return tracking().has_value();
}

QString IdentifyPanelModel::trackingLine() const
{
    const auto section = tracking();
    return section ? section->line : QString();
}

QVariantList IdentifyPanelModel::trackingOffers() const
{
    QVariantList out;
    if (const auto section = tracking()) {
        for (const TrackingOffer& offer : section->offers)
            out.append(QVariantMap{{"text", offer.text}, {"tooltip", offer.tooltip}, {"primary", offer.primary}});
    }
    return out;
}

void IdentifyPanelModel::applyTracking(int index)
{
    // The offers are computed again, so the index is checked against the current list, which may
    // differ from the one on screen. The section must stay in scope until the signal is sent,
    // because the offer refers into it.
    const auto section = tracking();
    if (!section || index < 0 || index >= int(section->offers.size()))
        return;
    const TrackingOffer& offer = section->offers[std::size_t(index)];
    // A section exists only with an open state, so reading the owner is valid. The last argument
    // asks for the panel to close, which only a removal does.
    Q_EMIT trackingRequested(m_state->owner, toJson(offer.edit), offer.successToast,
                             offer.kind == TrackingOffer::Kind::Remove);
}

} // namespace hl::recognition
