#pragma once

#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "dice/dicerules.h"
#include "game/gamestate.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace hl::dice {

// What a throw asks of the 3D dice: that many dice of that many sides, each landing on its value.
struct ThrowRequest {
    int sides = 0;
    QList<int> values;
    friend bool operator==(const ThrowRequest&, const ThrowRequest&) = default;
};

// The 3D dice. Every call and every callback runs on the GUI thread; a callback may come after the
// caller gave up waiting, and is then ignored by it.
class DiceRenderer {
public:
    // An error text, or nothing when the step succeeded.
    using Done = std::function<void(std::optional<QString> error)>;

    virtual ~DiceRenderer() = default;
    // Makes the world ready for throws (once, after creation).
    virtual void initialise(Done done) = 0;
    virtual void setColours(const DiceColours& colours) = 0;
    // Throws the dice; done once every die has landed on its value.
    virtual void roll(const ThrowRequest& request, Done done) = 0;
    // Takes the dice off the stage and stops the world until the next throw.
    virtual void clear() = 0;
};

// Asks the window for a frame and tells when it was shown.
class FrameProbe {
public:
    virtual ~FrameProbe() = default;
    // onShown runs once, when the next frame is on screen; a new request replaces an older one.
    virtual void requestFrame(std::function<void()> onShown) = 0;
    virtual void cancel() = 0;
};

// The caption over the table while a roll is presented.
struct Caption {
    QString lineId;
    QString text;
    QColor colour;
    friend bool operator==(const Caption&, const Caption&) = default;
};

// Presents each new roll of the game log once, one after another: a 3D throw when it may be
// shown, then the caption. Rolls already in the log at the first look are never presented.
class DicePresenter : public Emitter {
public:
    // Makes the renderer (not yet initialised), or returns the error text.
    using RendererFactory = std::function<std::unique_ptr<DiceRenderer>(QString* error)>;
    // The diagnostic log.
    using Diagnostic = std::function<void(const QString& line)>;

    struct Parts {
        Clock& clock;
        FrameProbe& frames;
        RendererFactory makeRenderer;
        Diagnostic diagnostic;
    };

    // The caption appeared, changed or went away.
    Event<> captionChanged;

    explicit DicePresenter(Parts parts);
    ~DicePresenter() override;

    // Looks at the log: the first look marks every roll as seen, later looks queue the new ones.
    void update(std::shared_ptr<const game::GameState> state);
    void setDice3d(bool on) { m_dice3d = on; }

    [[nodiscard]] const std::optional<Caption>& caption() const { return m_caption; }
    // Rolls waiting behind the one being presented.
    [[nodiscard]] int queued() const { return int(m_queue.size()); }
    [[nodiscard]] bool presenting() const { return m_current.has_value(); }
    // Whether the renderer was made (or failed to be): it is made at most once.
    [[nodiscard]] bool rendererTried() const { return m_rendererTried; }

private:
    // Where a presentation is: waiting for a frame, throwing, or showing its caption.
    enum class Phase { Frame, Throw, Caption };
    struct Presentation {
        RollLine roll;
        Roller roller;
        quint64 serial = 0;
        Phase phase = Phase::Frame;
    };

    void next();
    void waitForFrame();
    void startThrow();
    void throwDice();
    void thrown(quint64 serial, const std::optional<QString>& error);
    void showCaption();
    void fail(const QString& error);
    void finish();
    void setCaption(std::optional<Caption> caption);
    // A callback of the presentation with that serial, dropped once another one runs.
    [[nodiscard]] bool current(quint64 serial, Phase phase) const
    {
        return m_current && m_current->serial == serial && m_current->phase == phase;
    }

    Clock& m_clock;
    FrameProbe& m_frames;
    RendererFactory m_makeRenderer;
    Diagnostic m_diagnostic;

    bool m_dice3d = true;
    std::shared_ptr<const game::GameState> m_state;
    std::optional<QSet<QString>> m_seen;
    std::deque<Presentation> m_queue;
    std::optional<Presentation> m_current;
    std::optional<Caption> m_caption;
    quint64 m_serial = 0;
    Clock::TimerId m_timer = 0;

    bool m_rendererTried = false;
    std::unique_ptr<DiceRenderer> m_renderer;
    std::optional<QString> m_rendererError;
    enum class Init { No, Running, Done } m_init = Init::No;

    Lifetime m_lifetime;
};

} // namespace hl::dice
