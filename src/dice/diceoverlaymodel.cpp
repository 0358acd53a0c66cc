/*
 * Joins the dice presenter to a Qt Quick view. The constructor fills in whatever Parts leaves out:
 * frames from the stage's window, a renderer on the stage, and warnings as diagnostics. The
 * presenter's caption changes are passed on as this object's signal, and the caption getters read
 * the presenter directly.
 */
#include "dice/diceoverlaymodel.h"

#include "dice/quickdicerenderer.h"
#include "game/gamestate.h"

#include <QQuickWindow>

namespace hl::dice {

namespace {

// The next frame the stage's window shows; nothing answers while the window shows none.
class WindowFrameProbe final : public FrameProbe {
public:
    explicit WindowFrameProbe(const QPointer<QQuickItem>& stage) : m_stage(stage) { }
    ~WindowFrameProbe() override { cancel(); }

    void requestFrame(std::function<void()> onShown) override
    {
        cancel();
        QQuickWindow* window = m_stage ? m_stage->window() : nullptr;
        if (!window)
            return;
        // The signal can come from the render thread, so the queued connection brings the call to
        // the window's thread. Disconnecting comes before onShown(), which may request the next
        // frame; the other order would cancel that new request.
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this, onShown] {
            cancel();
            onShown();
        }, Qt::QueuedConnection);
        // Asks for a repaint, since an unchanged scene might otherwise show no new frame.
        window->update();
    }

    void cancel() override { QObject::disconnect(m_connection); }

private:
    // Refers to the model's own pointer, so a stage set later is seen here; that pointer must
    // outlive the probe.
    const QPointer<QQuickItem>& m_stage;
    QMetaObject::Connection m_connection;
};

} // namespace

DiceOverlayModel::DiceOverlayModel(Parts parts, QObject* parent) : QObject(parent)
{
    m_frames = parts.frames ? std::move(parts.frames) : std::make_unique<WindowFrameProbe>(m_stage);
    DicePresenter::RendererFactory make = parts.makeRenderer;
    if (!make) {
        // Runs at the presenter's first throw, not now, so the view can set the stage after
        // construction.
        make = [this](QString* error) -> std::unique_ptr<DiceRenderer> {
            if (!m_stage) {
                *error = QStringLiteral("no dice stage");
                return nullptr;
            }
            return std::make_unique<QuickDiceRenderer>(*m_stage);
        };
    }
    DicePresenter::Diagnostic diagnostic = parts.diagnostic;
    if (!diagnostic)
        diagnostic = [](const QString& line) { qWarning("%s", qPrintable(line)); };
    m_presenter = std::make_unique<DicePresenter>(
        DicePresenter::Parts{parts.clock, *m_frames, std::move(make), std::move(diagnostic)});
    m_subscriptions += m_presenter->captionChanged.on([this] { Q_EMIT captionChanged(); });
}

DiceOverlayModel::~DiceOverlayModel()
{
    // The presenter must go while m_frames still exists, because its destructor cancels the
    // pending frame there.
    m_subscriptions.clear();
    m_presenter.reset();
}

QString DiceOverlayModel::captionText() const
{
    const auto& caption = m_presenter->caption();
    return caption ? caption->text : QString();
}

QColor DiceOverlayModel::captionColor() const
{
    const auto& caption = m_presenter->caption();
    return caption ? caption->colour : QColor();
}

void DiceOverlayModel::setStage(QQuickItem* stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
}

} // namespace hl::dice
