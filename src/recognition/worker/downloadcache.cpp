/*
 * Keeps model files on disk and hands their bytes back only while they still hash to the digest
 * the caller passes in. A caller first goes through open, the way to get an instance from outside,
 * then builds a key and uses it for both store and read. Both derive the file from the key through
 * pathFor, so they meet at the same entry.
 */
#include "recognition/worker/downloadcache.h"

#include "recognition/worker/workerlog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace hl::recognition {

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString DownloadCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/hearthlark-models-v1");
}

std::optional<DownloadCache> DownloadCache::open(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return std::nullopt;
    return DownloadCache(QDir(folder));
}

QString DownloadCache::keyFor(const QString& absoluteAddress, const QString& sha256)
{
    return absoluteAddress + u'#' + sha256;
}

QString DownloadCache::pathFor(const QString& key) const
{
    return m_dir.filePath(sha256Hex(key.toUtf8()));
}

std::optional<QByteArray> DownloadCache::read(const QString& key, const QString& sha256) const
{
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // Closed before a possible removal below, since some systems refuse to delete an open file.
    file.close();
    if (sha256Hex(bytes) == sha256)
        return bytes;
    qCInfo(lcWorker) << "cached model file no longer matches its digest, dropped:" << key;
    QFile::remove(file.fileName());
    return std::nullopt;
}

bool DownloadCache::store(const QString& key, const QByteArray& bytes) const
{
    QSaveFile file(pathFor(key));
    // The entry is replaced only by commit, so a failed open or short write leaves the previous
    // one in place.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace hl::recognition
