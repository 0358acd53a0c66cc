/*
 * Writes the given bytes to a new file in the given folder, else the downloads folder, else the
 * home folder, creating the folder when needed. The result is the path used, or an error with the
 * reason.
 */
#include "core/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace hl {

std::variant<QString, DownloadError> saveDownload(const QString& name, const QByteArray& contents, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    if (!QDir().mkpath(dir))
        return DownloadError{QStringLiteral("can't create the folder %1").arg(QDir::toNativeSeparators(dir))};

    const QFileInfo info(name);
    // The suffix starts at the last dot, so a taken "deck.v1.txt" becomes "deck.v1 (2).txt", then
    // "deck.v1 (3).txt".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString path = QDir(dir).filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));

    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return DownloadError{QStringLiteral("can't write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    return path;
}

} // namespace hl
