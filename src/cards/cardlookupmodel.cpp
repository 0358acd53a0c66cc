/*
 * Passes picked names to the CardLoader it owns and sends the loaded card out as signals. The name
 * and the services live only in the loader, whose change signals are relayed as the model's own;
 * the player list is the one value stored here.
 */
#include "cards/cardlookupmodel.h"

#include "cards/cardtexts.h"

namespace hl::cards {

CardLookupModel::CardLookupModel(QObject* parent) : QObject(parent)
{
    // The setters here emit nothing for these two properties, so without the relays bindings on
    // services, pickedName and hasPick would go stale.
    connect(&m_loader, &CardLoader::servicesChanged, this, &CardLookupModel::servicesChanged);
    connect(&m_loader, &CardLoader::cardNameChanged, this, &CardLookupModel::pickedNameChanged);
}

void CardLookupModel::setServices(CardServices* services)
{
    m_loader.setServices(services);
}

void CardLookupModel::setPlayers(const QJsonArray& players)
{
    if (players == m_players)
        return;
    m_players = players;
    Q_EMIT playersChanged();
}

QString CardLookupModel::hint() { return texts::lookupHint(); }
QString CardLookupModel::loadingText() { return texts::loading(); }
QString CardLookupModel::showToTableText() { return texts::showToTable(); }
QString CardLookupModel::addToBoardText() { return texts::addToBoard(); }
QString CardLookupModel::addToBoardToolTip() { return texts::addToBoardTooltip(); }

// setCardName() returns early on an equal name, hence the separate reload() branch.
void CardLookupModel::pick(const QString& name)
{
    // The same name again asks again, so a failed lookup can be retried.
    if (name == m_loader.cardName())
        m_loader.reload();
    else
        m_loader.setCardName(name);
}

// A new lookup empties the loader's card first, so the previous card cannot be shared while the
// next one loads.
void CardLookupModel::showToTable()
{
    if (m_loader.loaded())
        Q_EMIT share(m_loader.card());
}

void CardLookupModel::showTo(const QJsonObject& player)
{
    if (m_loader.loaded())
        Q_EMIT shareTo(m_loader.card(), player);
}

void CardLookupModel::putOnBoard()
{
    if (m_loader.loaded())
        Q_EMIT addToBoard(m_loader.card());
}

} // namespace hl::cards
