#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace hl::server {

// Maps request paths under fixed prefixes ("/models/", "/updates/") to files inside one folder
// each. A path never leaves its folder: "..", "." and hidden segments, backslashes, NULs and
// symbolic links that point outside are refused.
class StaticFiles {
public:
    enum class Outcome { Found, NotFound, Forbidden };
    struct Resolution {
        Outcome outcome = Outcome::NotFound;
        QString filePath;
        QByteArray contentType;
        qint64 size = 0;
    };

    // prefix starts and ends with '/'; a folder that does not exist serves nothing.
    void mount(const QString& prefix, const QString& folder);

    // target is the request target as sent (percent-encoded, optional query).
    [[nodiscard]] Resolution resolve(const QByteArray& target) const;

private:
    struct Mount {
        QString prefix;
        QString canonicalFolder; // empty when the folder does not exist
    };
    std::vector<Mount> m_mounts;
};

} // namespace hl::server
