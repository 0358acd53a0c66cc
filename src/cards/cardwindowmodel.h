#pragma once

#include "cards/cardloader.h"
#include "cards/cardservices.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {

// The rules of the CardWindow: `open` looks a card up by id, or by name when there is no id, and
// shows the window; a later `open` replaces the earlier lookup, whose answer is then ignored;
// `close` hides the window and drops any pending answer.
class CardWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the game screen")

    Q_PROPERTY(hl::cards::CardServices* services READ services CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY resultChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY titleChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY resultChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY resultChanged)
    Q_PROPERTY(QJsonObject card READ card NOTIFY resultChanged)
    Q_PROPERTY(QString closeText READ closeText CONSTANT)

public:
    explicit CardWindowModel(CardServices& services, QObject* parent = nullptr);

    [[nodiscard]] CardServices* services() const { return &m_services; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    // The name the window was opened with; the loaded card's name when it was opened by id alone.
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool loading() const { return m_loader.loading(); }
    // "Loading " name "…".
    [[nodiscard]] QString loadingText() const;
    [[nodiscard]] QString errorText() const { return m_loader.error(); }
    [[nodiscard]] bool loaded() const { return m_loader.loaded(); }
    [[nodiscard]] QJsonObject card() const { return m_loader.card(); }
    [[nodiscard]] static QString closeText();

    Q_INVOKABLE void open(const QString& cardId, const QString& name);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void isOpenChanged();
    void titleChanged();
    void resultChanged();

private:
    void setOpen(bool open);

    CardServices& m_services;
    CardLoader m_loader;
    QString m_name;
    bool m_open = false;
};

} // namespace hl::cards
