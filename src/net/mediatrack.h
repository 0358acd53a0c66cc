#pragma once

#include <QString>

namespace hl::net {

// A media track: the own camera or microphone going out, or a peer's coming in. Identity is the
// object; holders share it through std::shared_ptr.
class MediaTrack {
public:
    enum class Kind { Video, Audio };

    virtual ~MediaTrack() = default;
    [[nodiscard]] virtual Kind kind() const = 0;
    [[nodiscard]] QString kindName() const { return kind() == Kind::Video ? QStringLiteral("video") : QStringLiteral("audio"); }
};

// The microphone (outgoing) or a peer's voice (incoming). The audio itself flows through the
// audio device module, not through this object.
class AudioTrack : public MediaTrack {
public:
    [[nodiscard]] Kind kind() const override { return Kind::Audio; }
};

} // namespace hl::net
