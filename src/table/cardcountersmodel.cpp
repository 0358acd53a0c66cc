/*
 * Presents one player's counter records as list rows and turns clicks, wheel turns, keys and
 * editor input into calls on the game document. Edits here do not write to the rows: the base
 * class follows the document, and rowsRefreshed() then brings the selection in line with the new
 * rows. Wheel turns and keys are first interpreted by the functions of boardrules.h and end in
 * adjust() or remove(). Apart from the rows, the state is the selected id, the selection last
 * announced and the kind for new counters.
 */
#include "cardcountersmodel.h"

#include "game/fold.h"
#include "game/gamedocument.h"
#include "game/gamestate.h"
#include "game/gametexts.h"
#include "table/boardrules.h"
#include "table/boardtexts.h"

namespace hl::table {

namespace {

// A missing or non-text field gives an empty string, which counterLook and counterKindLabel treat
// like an unknown kind.
QString kindOf(const QJsonObject& counter)
{
    return counter.value(QStringLiteral("kind")).toString();
}

QString labelOf(const QJsonObject& counter)
{
    return counter.value(QStringLiteral("label")).toString();
}

qint64 valueOf(const QJsonObject& counter)
{
    // The cast drops a fraction towards zero, so 2.9 becomes 2; a missing value reads as 0.
    return qint64(counter.value(QStringLiteral("value")).toDouble());
}

} // namespace

QVariant CardCountersModel::data(const QModelIndex& index, int role) const
{
    // recordAt() indexes the rows without a check, so the range has to be tested first.
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject& counter = recordAt(index.row());
    const QString kind = kindOf(counter);
    switch (role) {
    case IdRole:
        return counter.value(QStringLiteral("id")).toString();
    case XRole:
        // A record without a numeric coordinate is shown at the middle of the picture.
        return counter.value(QStringLiteral("x")).toDouble(0.5);
    case YRole:
        return counter.value(QStringLiteral("y")).toDouble(0.5);
    case KindRole:
        return kind;
    case ValueRole:
        return valueOf(counter);
    case ValueTextRole:
        return game::counterValueText(counter);
    case TagRole:
        return counterTag(kind, labelOf(counter));
    case AccessibleNameRole:
        return counterAccessibleName(kind, labelOf(counter), valueOf(counter));
    case ToolTipRole:
        return counterAccessibleName(kind, labelOf(counter), valueOf(counter)) + u'\n' + BoardTexts::counterHelp();
    case BackgroundRole:
        return counterLook(kind).background;
    case ForegroundRole:
        return counterLook(kind).text;
    case TopRadiusRole:
        return counterLook(kind).topRadius;
    case BottomRadiusRole:
        return counterLook(kind).bottomRadius;
    default:
        return {};
    }
}

QHash<int, QByteArray> CardCountersModel::roleNames() const
{
    // The position is named pointX and pointY because a QML item already has x and y of its own.
    return {
        {IdRole, "counterId"},
        {XRole, "pointX"},
        {YRole, "pointY"},
        {KindRole, "kind"},
        {ValueRole, "value"},
        {ValueTextRole, "valueText"},
        {TagRole, "tag"},
        {AccessibleNameRole, "accessibleName"},
        {ToolTipRole, "toolTip"},
        {BackgroundRole, "background"},
        {ForegroundRole, "foreground"},
        {TopRadiusRole, "topRadius"},
        {BottomRadiusRole, "bottomRadius"},
    };
}

QVariantMap CardCountersModel::selected() const
{
    // An id without a row, the empty id included, gives an empty map. The map is built anew on
    // each call, which lets rowsRefreshed() compare it with the one last announced.
    const QJsonObject* counter = record(m_selected);
    if (!counter)
        return {};
    const QString kind = kindOf(*counter);
    return {
        {QStringLiteral("id"), m_selected},
        {QStringLiteral("x"), counter->value(QStringLiteral("x")).toDouble(0.5)},
        {QStringLiteral("y"), counter->value(QStringLiteral("y")).toDouble(0.5)},
        {QStringLiteral("kindIndex"), std::max(0, counterKindIndex(kind))},
        {QStringLiteral("valueText"), game::counterValueText(*counter)},
        {QStringLiteral("label"), labelOf(*counter)},
        {QStringLiteral("placeholder"),
         kind == u"token" ? BoardTexts::tokenPlaceholder() : BoardTexts::labelPlaceholder()},
    };
}

QStringList CardCountersModel::kindLabels()
{
    QStringList labels;
    for (const auto& kind : game::texts::kCardCounterKinds)
        labels.append(kind.label.toString());
    return labels;
}

QString CardCountersModel::place(QPointF position)
{
    game::GameDocument* game = document();
    if (!game || owner().isEmpty())
        return {};
    const QString id = game->addCardCounter(owner(), position.x(), position.y(), m_newKind);
    // The selection lasts only if the new counter already has its row by now, because select()
    // ends in rowsRefreshed(), which clears an id without one.
    select(id);
    return id;
}

void CardCountersModel::toggle(const QString& id, bool wasSelected)
{
    // The caller passes the state at the press because the editor may close in between and call
    // deselect(). A test of m_selected here would then select the chip again.
    select(wasSelected ? QString() : id);
}

void CardCountersModel::deselect(const QString& id)
{
    // When counter B has been selected before the editor of A reports closing, B must stay
    // selected.
    if (m_selected == id)
        select({});
}

void CardCountersModel::adjust(const QString& id, int step)
{
    // An id that has no row in this model, such as a counter already removed, is ignored.
    if (game::GameDocument* game = document(); game && record(id))
        game->adjustCardCounter(id, step);
}

void CardCountersModel::setKind(const QString& id, int kindIndex)
{
    if (kindIndex < 0 || std::size_t(kindIndex) >= game::texts::kCardCounterKinds.size())
        return;
    const QString kind = game::texts::kCardCounterKinds[std::size_t(kindIndex)].key.toString();
    // The kind is remembered even when the counter itself is gone, so the next place() uses it
    // either way.
    if (m_newKind != kind) {
        m_newKind = kind;
        Q_EMIT newKindChanged();
    }
    if (game::GameDocument* game = document(); game && record(id))
        game->updateCardCounter(id, {{QStringLiteral("kind"), kind}});
}

void CardCountersModel::setLabel(const QString& id, const QString& label)
{
    // An empty label is stored as it is; counterTag then falls back to the kind's own label, or to
    // no tag for p1p1 and m1m1.
    if (game::GameDocument* game = document(); game && record(id))
        game->updateCardCounter(id, {{QStringLiteral("label"), label.left(kMaxLabel)}});
}

void CardCountersModel::wheel(const QString& id, QPoint angleDelta, QPoint pixelDelta)
{
    adjust(id, counterWheelStep(angleDelta, pixelDelta));
}

bool CardCountersModel::key(const QString& id, int key, const QString& text)
{
    // The result says whether the key belongs to the chip, not whether anything changed: Delete on
    // an id without a row still returns true.
    switch (counterKey(key, text)) {
    case CounterKey::Increase:
        adjust(id, 1);
        return true;
    case CounterKey::Decrease:
        adjust(id, -1);
        return true;
    case CounterKey::Remove:
        remove(id);
        return true;
    case CounterKey::None:
        break;
    }
    return false;
}

QJsonArray CardCountersModel::recordsOf(const game::GameState& state) const
{
    return state.cardCounters;
}

void CardCountersModel::move(const QString& id, QPointF position)
{
    if (game::GameDocument* game = document())
        game->updateCardCounter(id, {{QStringLiteral("x"), position.x()}, {QStringLiteral("y"), position.y()}});
}

void CardCountersModel::remove(const QString& id)
{
    if (game::GameDocument* game = document(); game && record(id))
        game->removeCardCounter(id);
}

void CardCountersModel::rowsRefreshed()
{
    // Must come before selected() is read. It drops the selection when its counter was removed, so
    // a stale id is not kept.
    if (!m_selected.isEmpty() && !record(m_selected))
        m_selected.clear();
    const QVariantMap shown = selected();
    // Changes to other counters leave the map equal and stay silent, while a move of the selected
    // one alters x or y and is announced.
    if (shown != m_selectedShown) {
        // Stored before the signal, so that a handler that selects another counter is compared
        // with the current map.
        m_selectedShown = shown;
        Q_EMIT selectedChanged();
    }
}

void CardCountersModel::select(const QString& id)
{
    // Selecting the same counter again yields an equal map, hence no signal.
    m_selected = id;
    rowsRefreshed();
}

} // namespace hl::table
