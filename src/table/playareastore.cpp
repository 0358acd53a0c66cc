/*
 * Keeps the shown list in step with the camera, the rotation and the stored setting. Every change,
 * including one made by set, ends in refresh, which reads the setting again and emits only when
 * the result differs.
 */
#include "table/playareastore.h"

#include "core/settingkeys.h"
#include "video/mediacontroller.h"

#include <QJsonObject>

namespace hl::table {

PlayAreaStore::PlayAreaStore(KeyValueStore& store, video::MediaController& media)
    : m_media(media), m_setting(store, settings::kDetectionAreas)
{
    // The key follows the open camera (a new raw track), the orientation the preferences.
    m_subscriptions += m_media.tracksChanged.on([this] { refresh(); });
    m_subscriptions += m_media.prefsChanged.on([this] { refresh(); });
    refresh();
}

PlayAreaStore::~PlayAreaStore() = default;

void PlayAreaStore::set(const PlayAreas& areas)
{
    const std::optional<QString> key = m_media.cameraKey();
    if (!key)
        return;
    QJsonObject map = m_setting.value().toObject();
    // The negative angle undoes the picture's turn, so refresh can apply whatever rotation holds
    // later.
    map.insert(*key, playAreasToJson(rotatePlayAreas(areas, -m_media.prefs().rotation)));
    m_setting.set(map);
    refresh();
}

void PlayAreaStore::refresh()
{
    const std::optional<QString> key = m_media.cameraKey();
    PlayAreas shown;
    if (key)
        shown = rotatePlayAreas(playAreasFromJson(m_setting.value().toObject().value(*key)), m_media.prefs().rotation);
    // Preference changes that leave the rotation alone usually end here, without an event.
    if (shown == m_list)
        return;
    m_list = std::move(shown);
    changed.emit();
}

} // namespace hl::table
