#pragma once

// A table of real game documents over an in-memory mesh, every message delivered at once, and
// video tracks that show a picture of a chosen size.

#include "core/clock.h"
#include "game/gamedocument.h"
#include "game/inmemorymesh.h"
#include "media/videoframe.h"
#include "media/videotrack.h"
#include "video/framecoalescer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <memory>

namespace hl::test {

class GameTable {
public:
    // The player registers and everyone catches up; later players sit after earlier ones.
    game::GameDocument& seat(const QString& id, const QString& name)
    {
        clock.advance(1000);
        game::test::InMemoryMesh& mesh = hub.add(id);
        auto doc = std::make_unique<game::GameDocument>(mesh, id, name, clock);
        game::GameDocument& ref = *doc;
        docs[id] = std::move(doc);
        ref.registerPlayer();
        sync();
        return ref;
    }
    void sync()
    {
        hub.openAll();
        hub.deliverAll();
    }
    game::GameDocument& operator[](const QString& id) { return *docs.at(id); }

    // The `seats` events in a document's record.
    int seatsEvents(const QString& id)
    {
        int count = 0;
        const auto* list = docs.at(id)->document().findList("events");
        for (const QJsonValue& event : list ? list->toJson() : QJsonArray())
            count += event.toObject().value("k").toString() == "seats";
        return count;
    }

    ManualClock clock{1'700'000'000'000};
    game::test::MeshHub hub;
    std::map<QString, std::unique_ptr<game::GameDocument>> docs;
    video::FrameCoalescer coalescer{clock};
};

// A picture of one colour, given in Y, U and V.
inline media::VideoFrame solidFrame(int width, int height, uint8_t y = 16, uint8_t u = 128, uint8_t v = 128)
{
    auto buffer = std::make_shared<media::I420Buffer>(width, height);
    buffer->fill(y, u, v);
    return media::VideoFrame{std::move(buffer), 0};
}

} // namespace hl::test
