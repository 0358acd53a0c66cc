#pragma once

// Three players, Ann ("a"), Bob ("b") and Cat ("c"), seated in that order at one in-memory table,
// each with a real game document; a dice presenter follows Ann's game with a fake 3D renderer and a
// window whose frames the test answers (or not).

#include "core/clock.h"
#include "dice/dicepresenter.h"
#include "game/gamedocument.h"
#include "documenttable.h"

#include <QStringList>

#include <map>
#include <memory>

namespace hl::dice::test {

// The window's frames: shown when the test says so.
class FakeFrames final : public FrameProbe {
public:
    void requestFrame(std::function<void()> onShown) override
    {
        ++requests;
        pending = std::move(onShown);
    }
    void cancel() override { pending = nullptr; }
    // Shows a frame: answers the request waiting, if any.
    void show()
    {
        if (auto fn = std::exchange(pending, nullptr))
            fn();
    }

    int requests = 0;
    std::function<void()> pending;
};

// The 3D dice: records what it is asked, lands (or fails) when the test says so.
class FakeRenderer final : public DiceRenderer {
public:
    struct Log {
        int made = 0;
        QList<ThrowRequest> throws;
        QList<DiceColours> colours;
        int clears = 0;
        std::optional<QString> initError;
        Done landing;
    };

    explicit FakeRenderer(Log& log) : m_log(log) { ++m_log.made; }
    void initialise(Done done) override { done(m_log.initError); }
    void setColours(const DiceColours& colours) override { m_log.colours << colours; }
    void roll(const ThrowRequest& request, Done done) override
    {
        m_log.throws << request;
        m_log.landing = std::move(done);
    }
    void clear() override { ++m_log.clears; }

private:
    Log& m_log;
};

class DiceTable : public game::test::DocumentTable {
public:
    // The presenter over Ann's game; `failure` makes renderer creation fail with that text.
    DicePresenter& present(std::optional<QString> failure = std::nullopt)
    {
        presenter = std::make_unique<DicePresenter>(DicePresenter::Parts{
            clock, frames,
            [this, failure](QString* error) -> std::unique_ptr<DiceRenderer> {
                if (failure) {
                    ++renderer.made;
                    *error = *failure;
                    return nullptr;
                }
                return std::make_unique<FakeRenderer>(renderer);
            },
            [this](const QString& line) { diagnostics << line; }});
        off = docs.at("a")->subscribe([this] { presenter->update(docs.at("a")->getSnapshot()); });
        presenter->update(docs.at("a")->getSnapshot());
        return *presenter;
    }

    // `who` rolls; everyone receives it.
    void roll(const QString& who, int sides, double count = 1)
    {
        docs.at(who)->roll(sides, count);
        hub.deliverAll();
    }

    [[nodiscard]] QString captionText() const
    {
        return presenter->caption() ? presenter->caption()->text : QString();
    }

    FakeFrames frames;
    FakeRenderer::Log renderer;
    QStringList diagnostics;
    std::unique_ptr<DicePresenter> presenter;
    std::function<void()> off;

    ~DiceTable()
    {
        if (off)
            off();
        presenter.reset();
    }
};

} // namespace hl::dice::test
