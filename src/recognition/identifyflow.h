#pragma once

#include "core/emitter.h"
#include "core/lifetime.h"
#include "recognition/worker/recognitiontypes.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace hl::recognition {

class VisionService;

// The one open identification of the game screen.
struct IdentifyState {
    quint64 token = 0; // grows with every identification
    QString owner;     // the player whose picture it is
    QString ownerName;
    bool mine = false; // the own picture
    QPointF point;     // normalized
    std::optional<Quad> drawn;
    std::optional<RecognitionStatus> status;
    std::optional<IdentifyResult> result;
    std::optional<QString> error;
};

// What the owner's tile draws while the panel is open.
struct IdentifyMark {
    QString owner;
    QPointF point;
    std::optional<Quad> quad; // the result's outline, else the drawn one
    bool busy = false;        // neither a result nor an error yet
};

// Starts identifications through the vision service and keeps the latest one's state. Each
// answer and progress report applies only while its identification is still the open one, so a
// newer click or closing the panel makes older answers vanish.
class IdentifyFlow final : public Emitter {
public:
    Event<> changed;

    explicit IdentifyFlow(VisionService& vision);
    ~IdentifyFlow() override;

    void start(const QString& owner, const QString& ownerName, bool mine, QPointF point, std::optional<Quad> drawn);
    void close();

    [[nodiscard]] const std::optional<IdentifyState>& state() const { return m_state; }
    [[nodiscard]] std::optional<IdentifyMark> mark() const;

private:
    // Applies a change to the state while it still carries the token.
    template <typename F>
    void update(quint64 token, F&& change);

    VisionService& m_vision;
    quint64 m_token = 0;
    std::optional<IdentifyState> m_state;
    Lifetime m_lifetime;
};

} // namespace hl::recognition
