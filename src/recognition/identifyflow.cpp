/*
 * Runs one identification at a time and keeps what is known about it. start() replaces the state
 * and asks the vision service; progress and outcome come back through update(), which compares
 * their token with the open state's and emits changed when they match.
 */
#include "recognition/identifyflow.h"

#include "recognition/visionservice.h"

namespace hl::recognition {

IdentifyFlow::IdentifyFlow(VisionService& vision) : m_vision(vision) { }

IdentifyFlow::~IdentifyFlow() = default;

template <typename F>
void IdentifyFlow::update(quint64 token, F&& change)
{
    if (!m_state || m_state->token != token)
        return;
    change(*m_state);
    changed.emit();
}

void IdentifyFlow::start(const QString& owner, const QString& ownerName, bool mine, QPointF point,
                         std::optional<Quad> drawn)
{
    const quint64 token = ++m_token;
    // The state is in place before the request goes out, so even an answer arriving during the
    // call finds its token.
    m_state = IdentifyState{token, owner, ownerName, mine, point, drawn, std::nullopt, std::nullopt, std::nullopt};
    changed.emit();
    m_vision.identify(
        owner, point,
        m_lifetime.guard([this, token](const RecognitionStatus& status) {
            update(token, [&](IdentifyState& s) { s.status = status; });
        }),
        drawn, m_lifetime.guard([this, token](const Outcome<IdentifyResult>& outcome) {
            update(token, [&](IdentifyState& s) {
                if (outcome.ok())
                    s.result = *outcome.value;
                else
                    s.error = outcome.error;
            });
        }));
}

void IdentifyFlow::close()
{
    if (!m_state)
        return;
    // m_token keeps its value, so the next start() gets a new number and answers to the closed
    // identification cannot match it.
    m_state.reset();
    changed.emit();
}

std::optional<IdentifyMark> IdentifyFlow::mark() const
{
    if (!m_state)
        return std::nullopt;
    IdentifyMark mark{m_state->owner, m_state->point, m_state->drawn, !m_state->result && !m_state->error};
    // The found outline replaces the drawn one.
    if (m_state->result)
        mark.quad = m_state->result->quad;
    return mark;
}

} // namespace hl::recognition
