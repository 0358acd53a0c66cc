#pragma once

#include "core/emitter.h"
#include "core/persistedsetting.h"
#include "table/playareas.h"

namespace hl {
class KeyValueStore;
}
namespace hl::video {
class MediaController;
}

namespace hl::table {

// The own camera's play areas, kept per camera in the setting `detection-areas` in the camera's
// own orientation and shown turned with the picture. The camera key and the rotation are the media
// controller's; switching cameras shows that camera's list, turning the picture turns the list.
// Without a camera key (no picture open) the list is empty and `set` keeps nothing.
//
// Runs on the GUI thread; `changed` is emitted there whenever `list` changes.
class PlayAreaStore final : public Emitter {
public:
    Event<> changed;

    // Both must outlive the store.
    PlayAreaStore(KeyValueStore& store, video::MediaController& media);
    ~PlayAreaStore() override;

    // The current camera's areas in the orientation of the picture as shown.
    [[nodiscard]] const PlayAreas& list() const { return m_list; }
    // Replaces the current camera's list (given as shown) and writes the setting at once; the other
    // cameras' lists stay as they are.
    void set(const PlayAreas& areas);

private:
    void refresh();

    video::MediaController& m_media;
    PersistedSetting m_setting;
    PlayAreas m_list;
    Subscriptions m_subscriptions;
};

} // namespace hl::table
