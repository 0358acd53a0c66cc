#pragma once

#include "core/clock.h"
#include "core/lifetime.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace hl::app {

// The game screen's one status message at the bottom centre. A new message replaces the shown one
// and restarts its time: a plain text stays 1800 ms, a record 7000 ms; a record may carry an undo
// action, offered by an "Undo" button.
class StatusToast : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToastState)
    QML_UNCREATABLE("made by the game screen")

    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY changed)

public:
    static constexpr qint64 kTextLifeMs = 1800;
    static constexpr qint64 kRecordLifeMs = 7000;

    explicit StatusToast(Clock& clock, QObject* parent = nullptr);
    ~StatusToast() override;

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool shown() const { return !m_text.isEmpty(); }
    [[nodiscard]] bool hasUndo() const { return bool(m_undo); }

    void show(const QString& text);
    void showRecord(const QString& text, std::function<void()> undo = {});
    // Runs the shown record's undo action once, and hides the message; nothing without one.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    void present(const QString& text, std::function<void()> undo, qint64 lifeMs);

    Clock& m_clock;
    QString m_text;
    std::function<void()> m_undo;
    Clock::TimerId m_timer = 0;
    Lifetime m_lifetime;
};

} // namespace hl::app
