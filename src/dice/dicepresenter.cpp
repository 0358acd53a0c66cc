/*
 * Presents the dice rolls found in the game log one at a time. update() queues new rolls, and
 * next() starts the front one when none is being presented. A roll normally passes through waiting
 * for a frame, the throw and the caption, then finish() starts the next; coins, and all rolls
 * while 3D dice are off, go straight to the caption. The phases share one timer, and their
 * callbacks carry the roll's serial so that late ones are ignored.
 */
#include "dice/dicepresenter.h"

#include "dice/dicetexts.h"
#include "game/gamestate.h"

namespace hl::dice {

DicePresenter::DicePresenter(Parts parts)
    : m_clock(parts.clock),
      m_frames(parts.frames),
      m_makeRenderer(std::move(parts.makeRenderer)),
      m_diagnostic(std::move(parts.diagnostic))
{
}

DicePresenter::~DicePresenter()
{
    // Closing first silences every guarded callback before the timer and frame request are
    // cancelled.
    m_lifetime.close();
    m_clock.cancel(m_timer);
    m_frames.cancel();
}

void DicePresenter::update(std::shared_ptr<const game::GameState> state)
{
    if (!state)
        return;
    m_state = std::move(state);
    // Rolls already in the first state are marked as seen but not presented. If the first log
    // holds rolls a and b and the next a, b and c, only c is queued.
    const bool first = !m_seen;
    if (first)
        m_seen.emplace();
    for (const game::LogEntry& entry : m_state->log) {
        std::optional<RollLine> roll = rollLine(entry);
        if (!roll || m_seen->contains(roll->id))
            continue;
        m_seen->insert(roll->id);
        if (!first)
            m_queue.push_back({std::move(*roll), {}, 0, Phase::Frame});
    }
    next();
}

void DicePresenter::next()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_current->serial = ++m_serial;
    // Looked up when the presentation starts, so the roller comes from the newest state, not the
    // one that queued the roll.
    m_current->roller = rollerOf(*m_state, m_current->roll.by);
    if (m_dice3d && !m_current->roll.coin())
        waitForFrame();
    else
        showCaption();
}

void DicePresenter::waitForFrame()
{
    const quint64 serial = m_current->serial;
    m_current->phase = Phase::Frame;
    // Set before the frame is requested, so the frame callback has a timer to cancel however soon
    // it comes. If no frame is shown in time, the roll gets its caption without a throw.
    m_timer = m_clock.callAfter(kFrameGateMs, m_lifetime.guard([this, serial] {
        if (!current(serial, Phase::Frame))
            return;
        m_frames.cancel();
        showCaption();
    }));
    m_frames.requestFrame(m_lifetime.guard([this, serial] {
        if (!current(serial, Phase::Frame))
            return;
        m_clock.cancel(m_timer);
        startThrow();
    }));
}

void DicePresenter::startThrow()
{
    const quint64 serial = m_current->serial;
    m_current->phase = Phase::Throw;
    // The cap covers the first throw's initialisation too: nothing holds the queue longer.
    m_timer = m_clock.callAfter(kThrowCapMs, m_lifetime.guard([this, serial] {
        if (current(serial, Phase::Throw))
            showCaption();
    }));
    // The factory is asked once only. Its failure is kept in m_rendererError and fails each later
    // throw at once.
    if (!m_rendererTried) {
        m_rendererTried = true;
        QString error;
        m_renderer = m_makeRenderer ? m_makeRenderer(&error) : nullptr;
        if (!m_renderer)
            m_rendererError = error.isEmpty() ? QStringLiteral("no 3D dice renderer") : error;
    }
    if (m_rendererError) {
        fail(*m_rendererError);
        return;
    }
    if (m_init == Init::Done) {
        throwDice();
        return;
    }
    if (m_init == Init::Running)
        return; // the running initialisation throws for the current presentation
    m_init = Init::Running;
    // This callback carries no serial, unlike the others. If roll 1 hits the cap during
    // initialisation and roll 2 has reached its throw when it ends, roll 2 is thrown; outside the
    // throw phase only the outcome is recorded.
    m_renderer->initialise(m_lifetime.guard([this](std::optional<QString> error) {
        m_init = Init::Done;
        // A renderer that cannot start is as good as one that could not be made.
        if (error)
            m_rendererError = *error;
        if (!m_current || m_current->phase != Phase::Throw)
            return;
        if (m_rendererError)
            fail(*m_rendererError);
        else
            throwDice();
    }));
}

void DicePresenter::throwDice()
{
    const quint64 serial = m_current->serial;
    m_renderer->setColours(diceColours(m_current->roller.colour));
    m_renderer->roll({m_current->roll.sides, m_current->roll.values},
                     m_lifetime.guard([this, serial](std::optional<QString> error) { thrown(serial, error); }));
}

void DicePresenter::thrown(quint64 serial, const std::optional<QString>& error)
{
    if (!current(serial, Phase::Throw))
        return;
    // Must precede showCaption(), which reuses m_timer for the caption's own time.
    m_clock.cancel(m_timer);
    if (error)
        fail(*error);
    else
        showCaption();
}

void DicePresenter::fail(const QString& error)
{
    // startThrow() can arrive here with the cap still running. A failed throw ends without a
    // caption, while one that runs into the cap still gets it.
    m_clock.cancel(m_timer);
    if (m_diagnostic)
        m_diagnostic(DiceTexts::animationFailed() + QLatin1Char(' ') + error);
    finish();
}

void DicePresenter::showCaption()
{
    const quint64 serial = m_current->serial;
    m_current->phase = Phase::Caption;
    setCaption(Caption{m_current->roll.id, captionText(m_current->roller.name, m_current->roll),
                       m_current->roller.colour});
    m_timer = m_clock.callAfter(kCaptionMs, m_lifetime.guard([this, serial] {
        if (current(serial, Phase::Caption))
            finish();
    }));
}

void DicePresenter::finish()
{
    if (m_caption && m_current && m_caption->lineId == m_current->roll.id)
        setCaption(std::nullopt);
    // The dice stay on the stage during the caption and are cleared only now. An error from a
    // single roll does not set m_rendererError, so the renderer is cleared and used again.
    if (m_renderer && !m_rendererError)
        m_renderer->clear();
    // next() does nothing while m_current is set, so it is emptied first.
    m_current.reset();
    next();
}

void DicePresenter::setCaption(std::optional<Caption> caption)
{
    if (caption == m_caption)
        return;
    // Stored before the signal, so observers that read the caption get the new one.
    m_caption = std::move(caption);
    captionChanged.emit();
}

} // namespace hl::dice
