#pragma once

#include "cards/cancelsignal.h"
#include "cards/cardservices.h"
#include "cards/recordlistmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl {
class Clock;
}

namespace hl::cards {


// The rules of the CardSearchBox: each change of the text (and the first showing) cancels the
// pending delay and request and waits kDelayMs; if the text is still the same, the card database
// is asked for names. A successful answer replaces the suggestions by its first kMaxSuggestions
// names and highlights the first; a failure or cancellation changes nothing.
//
// `suggestions` roles: `name` (text).
class CardSearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool includeExtras READ includeExtras WRITE setIncludeExtras NOTIFY includeExtrasChanged)
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(hl::cards::RecordListModel* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)

public:
    static constexpr qint64 kDelayMs = 150;
    static constexpr int kMaxSuggestions = 12;

    explicit CardSearchModel(QObject* parent = nullptr);
    ~CardSearchModel() override;

    [[nodiscard]] CardServices* services() const { return m_services; }
    void setServices(CardServices* services);
    [[nodiscard]] bool includeExtras() const { return m_includeExtras; }
    void setIncludeExtras(bool on);
    // The given placeholder, else "Search cards…".
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    // Typing: opens the list and restarts the delay.
    void setText(const QString& text);
    [[nodiscard]] RecordListModel* suggestions() { return &m_suggestions; }
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    // The list shows: open and not empty.
    [[nodiscard]] bool expanded() const { return m_open && m_suggestions.count() > 0; }

    // The box was first shown.
    Q_INVOKABLE void shown();
    // The field took the keyboard focus.
    Q_INVOKABLE void focused();
    // A key in the field; true when the field consumes it (ArrowDown, ArrowUp, an Enter that picks).
    Q_INVOKABLE bool key(int key);
    Q_INVOKABLE void hover(int index);
    // Reports the name through `picked`, then clears the text and suggestions and closes the list.
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void servicesChanged();
    void includeExtrasChanged();
    void placeholderChanged();
    void textChanged();
    void highlightedChanged();
    void openChanged();
    void expandedChanged();
    void picked(const QString& name);

private:
    void restart();
    void stopTimer();
    void ask();
    void setOpen(bool open);
    void setHighlighted(int index);
    void setSuggestions(const QStringList& names);

    QPointer<CardServices> m_services;
    bool m_includeExtras = false;
    QString m_placeholder;
    QString m_text;
    RecordListModel m_suggestions{{QStringLiteral("name")}};
    int m_highlighted = -1;
    bool m_open = false;
    // The clock the pending delay runs on (the services' clock when it was started).
    Clock* m_timerClock = nullptr;
    quint64 m_timer = 0;
    CancelSignal m_cancel;
};

} // namespace hl::cards
