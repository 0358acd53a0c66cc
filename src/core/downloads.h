#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace hl {

// Saves a file the program offers to the user the way a browser saves a download: into the
// user's downloads folder (the home folder when there is none) under `name`, or "name (2).ext"
// and so on when that is taken. `name` is the program's own, never outside input. Returns the
// saved file's path or the reason it could not be written.
struct DownloadError {
    QString message;
};
std::variant<QString, DownloadError> saveDownload(const QString& name, const QByteArray& contents,
                                                  const QString& folder = {});

} // namespace hl
