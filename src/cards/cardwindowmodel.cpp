/*
 * Runs a window showing one card: opening starts a lookup in the loader and closing clears it,
 * while the loader's results are passed on as the window's own signals.
 */
#include "cards/cardwindowmodel.h"

#include "cards/cardtexts.h"

namespace hl::cards {

CardWindowModel::CardWindowModel(CardServices& services, QObject* parent) : QObject(parent), m_services(services)
{
    m_loader.setServices(&m_services);
    connect(&m_loader, &CardLoader::resultChanged, this, [this] {
        Q_EMIT resultChanged();
        // Opened by id alone, the title comes with the card.
        if (m_name.isEmpty())
            Q_EMIT titleChanged();
    });
}

QString CardWindowModel::title() const
{
    return m_name.isEmpty() ? m_loader.card().value(QStringLiteral("name")).toString() : m_name;
}

QString CardWindowModel::loadingText() const
{
    return texts::loadingCard(title());
}

QString CardWindowModel::closeText()
{
    return texts::close();
}

void CardWindowModel::open(const QString& cardId, const QString& name)
{
    const QString trimmed = name.trimmed();
    // Compared after trimming, so a name that differs only in outer spaces does not announce a new
    // title.
    const bool renamed = trimmed != m_name;
    // Set before the load, because the resultChanged handler reads m_name to decide whether the
    // title changes too.
    m_name = trimmed;
    m_loader.load(cardId.trimmed(), m_name);
    if (renamed)
        Q_EMIT titleChanged();
    setOpen(true);
}

void CardWindowModel::close()
{
    if (!m_open)
        return;
    m_name.clear();
    // Loading nothing replaces the lookup under way.
    m_loader.load({}, {});
    Q_EMIT titleChanged();
    setOpen(false);
}

void CardWindowModel::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT isOpenChanged();
}

} // namespace hl::cards
