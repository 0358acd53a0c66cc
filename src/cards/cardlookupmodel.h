#pragma once

#include "cards/cardloader.h"
#include "cards/cardservices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {


// The rules of the CardLookupPanel: a picked name becomes the looked-up card; once it is loaded,
// the three actions hand the loaded card object to whoever placed the panel (the game screen),
// through the signals `share`, `shareTo` and `addToBoard`.
class CardLookupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QJsonArray players READ players WRITE setPlayers NOTIFY playersChanged)
    Q_PROPERTY(QString pickedName READ pickedName NOTIFY pickedNameChanged)
    Q_PROPERTY(bool hasPick READ hasPick NOTIFY pickedNameChanged)
    Q_PROPERTY(hl::cards::CardLoader* loader READ loader CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString showToTableText READ showToTableText CONSTANT)
    Q_PROPERTY(QString addToBoardText READ addToBoardText CONSTANT)
    Q_PROPERTY(QString addToBoardToolTip READ addToBoardToolTip CONSTANT)

public:
    explicit CardLookupModel(QObject* parent = nullptr);

    [[nodiscard]] CardServices* services() const { return m_loader.services(); }
    void setServices(CardServices* services);
    [[nodiscard]] QJsonArray players() const { return m_players; }
    void setPlayers(const QJsonArray& players);
    [[nodiscard]] QString pickedName() const { return m_loader.cardName(); }
    [[nodiscard]] bool hasPick() const { return !m_loader.cardName().isEmpty(); }
    [[nodiscard]] CardLoader* loader() { return &m_loader; }
    [[nodiscard]] static QString hint();
    [[nodiscard]] static QString loadingText();
    [[nodiscard]] static QString showToTableText();
    [[nodiscard]] static QString addToBoardText();
    [[nodiscard]] static QString addToBoardToolTip();

    Q_INVOKABLE void pick(const QString& name);
    // The actions; each does nothing until a card is loaded.
    Q_INVOKABLE void showToTable();
    Q_INVOKABLE void showTo(const QJsonObject& player);
    Q_INVOKABLE void putOnBoard();

Q_SIGNALS:
    void servicesChanged();
    void playersChanged();
    void pickedNameChanged();
    void share(const QJsonObject& card);
    void shareTo(const QJsonObject& card, const QJsonObject& player);
    void addToBoard(const QJsonObject& card);

private:
    CardLoader m_loader;
    QJsonArray m_players;
};

} // namespace hl::cards
