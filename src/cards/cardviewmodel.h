#pragma once

#include "cards/cardservices.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {


// What the CardView shows of a card: the face at the face index (faces as cardFaces gives them;
// the first when the index is out of range), its picture of the form's size falling back to the
// card's, its name, cost, type line, rules text and stats, and the card's printing. The index
// returns to 0 whenever the card's id changes.
class CardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QJsonObject card READ card WRITE setCard NOTIFY cardChanged)
    Q_PROPERTY(bool large READ large WRITE setLarge NOTIFY largeChanged)

    Q_PROPERTY(int faceIndex READ faceIndex NOTIFY faceChanged)
    Q_PROPERTY(int faceCount READ faceCount NOTIFY cardChanged)
    Q_PROPERTY(bool canFlip READ canFlip NOTIFY cardChanged)
    Q_PROPERTY(QString picture READ picture NOTIFY faceChanged)
    Q_PROPERTY(QString name READ name NOTIFY faceChanged)
    Q_PROPERTY(QString manaCost READ manaCost NOTIFY faceChanged)
    Q_PROPERTY(QString typeLine READ typeLine NOTIFY faceChanged)
    Q_PROPERTY(QString oracleText READ oracleText NOTIFY faceChanged)
    Q_PROPERTY(QString stats READ stats NOTIFY faceChanged)
    Q_PROPERTY(QString printing READ printing NOTIFY cardChanged)
    Q_PROPERTY(bool hasScryfallPage READ hasScryfallPage NOTIFY cardChanged)
    Q_PROPERTY(QString flipText READ flipText CONSTANT)
    Q_PROPERTY(QString scryfallText READ scryfallText CONSTANT)

public:
    explicit CardViewModel(QObject* parent = nullptr);

    [[nodiscard]] CardServices* services() const { return m_services; }
    void setServices(CardServices* services);
    [[nodiscard]] QJsonObject card() const { return m_card; }
    void setCard(const QJsonObject& card);
    [[nodiscard]] bool large() const { return m_large; }
    void setLarge(bool large);

    [[nodiscard]] int faceIndex() const { return m_faceIndex; }
    [[nodiscard]] int faceCount() const { return int(m_faces.size()); }
    [[nodiscard]] bool canFlip() const { return m_faces.size() > 1; }
    [[nodiscard]] QString picture() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString manaCost() const;
    [[nodiscard]] QString typeLine() const;
    [[nodiscard]] QString oracleText() const;
    // "power/toughness", else "Loyalty n", else empty.
    [[nodiscard]] QString stats() const;
    // "set name · #number".
    [[nodiscard]] QString printing() const;
    [[nodiscard]] bool hasScryfallPage() const;
    [[nodiscard]] static QString flipText();
    [[nodiscard]] static QString scryfallText();

    // To the next face, after the last back to the first.
    Q_INVOKABLE void flip();
    // Opens the card's page on the card database's site in the system browser; false when there
    // is none or it did not open.
    Q_INVOKABLE bool openScryfall();

Q_SIGNALS:
    void servicesChanged();
    void cardChanged();
    void largeChanged();
    void faceChanged();

private:
    [[nodiscard]] QJsonObject face() const;
    [[nodiscard]] QString faceText(const QString& field) const;

    QPointer<CardServices> m_services;
    QJsonObject m_card;
    QList<QJsonObject> m_faces;
    int m_faceIndex = 0;
    bool m_large = false;
};

} // namespace hl::cards
