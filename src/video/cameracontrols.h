#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace hl::video {

// The picture controls one camera offers, named as the W3C media-capture constraints are
// ("brightness", "exposureTime", "exposureMode", ...). A camera track carries one; other sources
// have none. GUI thread.
class CameraControls {
public:
    struct Range {
        double min = 0;
        double max = 0;
        double step = 0; // 0 when the camera names none
    };
    // What the camera says it can do, unfiltered.
    struct Capabilities {
        std::map<QString, Range> ranges;
        QStringList exposureModes;     // "manual", "continuous"
        QStringList whiteBalanceModes; // "manual", "continuous"
    };
    // What the camera is set to now.
    struct Settings {
        std::map<QString, double> values;
        std::optional<QString> exposureMode;
        std::optional<QString> whiteBalanceMode;
    };

    virtual ~CameraControls() = default;
    // Nothing when the camera cannot report its capabilities.
    [[nodiscard]] virtual std::optional<Capabilities> capabilities() = 0;
    [[nodiscard]] virtual Settings settings() = 0;
    // Applies one setting (a mode as text, a control as a number); false when the camera refuses.
    virtual bool apply(const QString& name, const QJsonValue& value) = 0;
};

} // namespace hl::video
