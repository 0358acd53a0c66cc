#pragma once

#include <QString>

namespace hl::media {

enum class TrackKind { Video, Audio };

// "video" or "audio".
[[nodiscard]] QString kindName(TrackKind kind);

// A live track: the own camera or microphone, or what a peer sends. Its identity is the object;
// holders share it through std::shared_ptr and compare pointers to tell a new track.
class MediaTrack {
public:
    MediaTrack() = default;
    virtual ~MediaTrack() = default;
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    [[nodiscard]] virtual TrackKind kind() const = 0;
};

} // namespace hl::media
