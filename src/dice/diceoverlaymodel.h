#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "dice/dicepresenter.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace hl::game {
struct GameState;
}

namespace hl::dice {

// The dice overlay's state for its view: the caption of the roll being presented, and the stage
// the 3D dice are thrown on (set by the view). The game screen feeds it the game state and the
// `dice-3d` setting.
class DiceOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the game screen")
    Q_PROPERTY(bool captionShown READ captionShown NOTIFY captionChanged)
    Q_PROPERTY(QString captionText READ captionText NOTIFY captionChanged)
    Q_PROPERTY(QColor captionColor READ captionColor NOTIFY captionChanged)
    Q_PROPERTY(QQuickItem* stage READ stage WRITE setStage NOTIFY stageChanged)

public:
    struct Parts {
        Clock& clock;
        // The window's frames unless a test gives its own.
        std::unique_ptr<FrameProbe> frames;
        // The Qt Quick 3D dice on the stage unless a test gives its own.
        DicePresenter::RendererFactory makeRenderer;
        // qWarning unless a test gives its own.
        DicePresenter::Diagnostic diagnostic;
    };

    explicit DiceOverlayModel(Parts parts, QObject* parent = nullptr);
    ~DiceOverlayModel() override;

    void update(std::shared_ptr<const game::GameState> state) { m_presenter->update(std::move(state)); }
    void setDice3d(bool on) { m_presenter->setDice3d(on); }
    [[nodiscard]] const DicePresenter& presenter() const { return *m_presenter; }

    [[nodiscard]] bool captionShown() const { return m_presenter->caption().has_value(); }
    [[nodiscard]] QString captionText() const;
    [[nodiscard]] QColor captionColor() const;
    [[nodiscard]] QQuickItem* stage() const { return m_stage; }
    void setStage(QQuickItem* stage);

Q_SIGNALS:
    void captionChanged();
    void stageChanged();

private:
    QPointer<QQuickItem> m_stage;
    std::unique_ptr<FrameProbe> m_frames;
    std::unique_ptr<DicePresenter> m_presenter;
    Subscriptions m_subscriptions;
};

} // namespace hl::dice
