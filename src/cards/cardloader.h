#pragma once

#include "cards/cardservices.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {


// Loads one card by id, else by name (the id wins when both are given). Every change of the id or
// name clears the card and the error and starts the new lookup; an earlier lookup's late answer is
// ignored. A failure leaves the card empty and the failure's text in `error`.
class CardLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString cardId READ cardId WRITE setCardId NOTIFY cardIdChanged)
    Q_PROPERTY(QString cardName READ cardName WRITE setCardName NOTIFY cardNameChanged)
    Q_PROPERTY(QJsonObject card READ card NOTIFY resultChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY resultChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY resultChanged)
    Q_PROPERTY(QString error READ error NOTIFY resultChanged)

public:
    explicit CardLoader(QObject* parent = nullptr);

    [[nodiscard]] CardServices* services() const { return m_services; }
    void setServices(CardServices* services);
    [[nodiscard]] QString cardId() const { return m_cardId; }
    void setCardId(const QString& id);
    [[nodiscard]] QString cardName() const { return m_cardName; }
    void setCardName(const QString& name);

    [[nodiscard]] QJsonObject card() const { return m_card; }
    [[nodiscard]] bool loaded() const { return !m_card.isEmpty(); }
    // A lookup was asked and neither its card nor its error is in yet.
    [[nodiscard]] bool loading() const { return m_pending; }
    [[nodiscard]] QString error() const { return m_error; }

    // Sets the id and the name together and starts one lookup for them, even when neither changed.
    void load(const QString& id, const QString& name);
    // Looks the same id or name up again.
    Q_INVOKABLE void reload() { lookUp(); }

Q_SIGNALS:
    void servicesChanged();
    void cardIdChanged();
    void cardNameChanged();
    void resultChanged();

private:
    void lookUp();

    QPointer<CardServices> m_services;
    QString m_cardId;
    QString m_cardName;
    QJsonObject m_card;
    QString m_error;
    bool m_pending = false;
    quint64 m_generation = 0;
};

} // namespace hl::cards
