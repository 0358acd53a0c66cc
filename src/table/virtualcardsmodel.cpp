/*
 * Presents one player's virtual cards to QML and turns menu choices and key presses into changes
 * of the game document. Menu items carry an action number that comes back through activate, and
 * activate and key both end in the same few methods, so the two ways in behave alike. Those
 * methods look the card up by id and send the change to the document instead of editing the record
 * here. Reading a card is the exception: it changes nothing and raises a signal on the table.
 */
#include "virtualcardsmodel.h"

#include "game/gamedocument.h"
#include "game/gamestate.h"
#include "table/boardrules.h"
#include "table/boardtexts.h"
#include "table/tablemodel.h"

namespace hl::table {

namespace {

QString nameOf(const QJsonObject& card)
{
    return card.value(QStringLiteral("name")).toString();
}

int countOf(const QJsonObject& card)
{
    // A record without a count is a single card, and a stored 0 or negative number also reads as
    // 1, so the badge, menu and step arithmetic can rely on at least one copy.
    return std::max(1, card.value(QStringLiteral("count")).toInt(1));
}

bool tappedOf(const QJsonObject& card)
{
    return card.value(QStringLiteral("tapped")).toBool();
}

QString describe(const QJsonObject& card)
{
    return virtualCardDescription(nameOf(card), countOf(card), tappedOf(card));
}

// The action travels as a plain int so that QML can hand it back to activate unchanged; reordering
// the Action enum is harmless as long as nothing stores the number.
QVariantMap menuItem(const QString& text, VirtualCardsModel::Action action, bool separator = false)
{
    return {{QStringLiteral("text"), text},
            {QStringLiteral("action"), int(action)},
            {QStringLiteral("separator"), separator}};
}

} // namespace

QVariant VirtualCardsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject& card = recordAt(index.row());
    switch (role) {
    case IdRole:
        return card.value(QStringLiteral("id")).toString();
    case XRole:
        // A record without a position is shown at the middle of the picture, since the point is
        // the card's centre as a share of the picture.
        return card.value(QStringLiteral("x")).toDouble(0.5);
    case YRole:
        return card.value(QStringLiteral("y")).toDouble(0.5);
    case WidthRole:
        return card.value(QStringLiteral("w")).toDouble(0.11);
    case NameRole:
        return nameOf(card);
    case ImageRole:
        return card.value(QStringLiteral("img")).toString();
    case TappedRole:
        return tappedOf(card);
    case CountRole:
        return countOf(card);
    case BadgeRole:
        return countOf(card) > 1 ? BoardTexts::badge(countOf(card)) : QString();
    case AccessibleNameRole:
        return BoardTexts::virtualCardPrefix() + describe(card);
    case ToolTipRole:
        return describe(card) + u'\n' + BoardTexts::virtualCardHelp();
    default:
        return {};
    }
}

QHash<int, QByteArray> VirtualCardsModel::roleNames() const
{
    return {
        {IdRole, "cardId"},
        {XRole, "pointX"},
        {YRole, "pointY"},
        {WidthRole, "share"},
        {NameRole, "name"},
        {ImageRole, "img"},
        {TappedRole, "tapped"},
        {CountRole, "copies"},
        {BadgeRole, "badge"},
        {AccessibleNameRole, "accessibleName"},
        {ToolTipRole, "toolTip"},
    };
}

QString VirtualCardsModel::menuTitle(const QString& id) const
{
    const QJsonObject* card = record(id);
    return card ? virtualCardMenuTitle(nameOf(*card), countOf(*card)) : QString();
}

QVariantList VirtualCardsModel::menuItems(const QString& id) const
{
    const QJsonObject* card = record(id);
    if (!card)
        return {};
    QVariantList items{
        menuItem(tappedOf(*card) ? BoardTexts::untap() : BoardTexts::tap(), Action::ToggleTapped),
        menuItem(BoardTexts::addCopy(), Action::AddCopy),
    };
    // Offered from two copies up. The last copy goes through the remove item below, which takes
    // the whole record off the board.
    if (countOf(*card) > 1)
        items.append(menuItem(BoardTexts::removeCopy(), Action::RemoveCopy));
    items.append(menuItem(BoardTexts::readCard(), Action::Read));
    items.append(menuItem(BoardTexts::removeFromBoard(), Action::Remove, true));
    return items;
}

void VirtualCardsModel::activate(const QString& id, int action)
{
    // A number that matches no Action falls through the switch and does nothing.
    switch (Action(action)) {
    case Action::ToggleTapped:
        toggleTapped(id);
        break;
    case Action::AddCopy:
        changeCount(id, 1);
        break;
    case Action::RemoveCopy:
        changeCount(id, -1);
        break;
    case Action::Read:
        read(id);
        break;
    case Action::Remove:
        remove(id);
        break;
    }
}

// The result tells the caller whether the key belongs to virtual cards, not whether anything
// changed: it is true for a recognized key even when the id has no record.
bool VirtualCardsModel::key(const QString& id, int key, const QString& text)
{
    switch (virtualCardKey(key, text)) {
    case VirtualCardKey::ToggleTapped:
        toggleTapped(id);
        return true;
    case VirtualCardKey::Remove:
        remove(id);
        return true;
    case VirtualCardKey::AddCopy:
        changeCount(id, 1);
        return true;
    case VirtualCardKey::RemoveCopy:
        changeCount(id, -1);
        return true;
    case VirtualCardKey::None:
        break;
    }
    return false;
}

void VirtualCardsModel::toggleTapped(const QString& id)
{
    const QJsonObject* card = record(id);
    // Only the changed field is sent. The new value is worked out from the current record, so a
    // missing "tapped" counts as untapped and becomes true.
    if (game::GameDocument* game = document(); game && card)
        game->updateVirtualCard(id, {{QStringLiteral("tapped"), !tappedOf(*card)}});
}

void VirtualCardsModel::changeCount(const QString& id, int step)
{
    const QJsonObject* card = record(id);
    // Steps from countOf, not from the raw field: a record without a count goes to 2 when a copy
    // is added. No limit is applied here, so the document receives 0 when a single copy is stepped
    // down, as the key can do.
    if (game::GameDocument* game = document(); game && card)
        game->updateVirtualCard(id, {{QStringLiteral("count"), countOf(*card) + step}});
}

void VirtualCardsModel::read(const QString& id)
{
    const QJsonObject* card = record(id);
    // The signal belongs to the table, so without one there is nobody to ask and the call does
    // nothing.
    if (card && table())
        Q_EMIT table()->cardRequested(card->value(QStringLiteral("scryfall")).toString(), nameOf(*card));
}

QJsonArray VirtualCardsModel::recordsOf(const game::GameState& state) const
{
    return state.virtualCards;
}

void VirtualCardsModel::move(const QString& id, QPointF position)
{
    // Writes the same x and y fields that XRole and YRole read, both in one update, so the card
    // does not pass through a half-moved position.
    if (game::GameDocument* game = document())
        game->updateVirtualCard(id, {{QStringLiteral("x"), position.x()}, {QStringLiteral("y"), position.y()}});
}

void VirtualCardsModel::remove(const QString& id)
{
    if (game::GameDocument* game = document(); game && record(id))
        game->removeVirtualCard(id);
}

} // namespace hl::table
