/*
 * Turns a request target into a file with its MIME type and size, or into a refusal. resolve()
 * cuts off query and fragment, decodes the rest once, and lets the first mount whose prefix
 * matches decide alone. A longer prefix must therefore be mounted before a shorter one that covers
 * it. mount() fills the list that resolve() reads without a lock.
 */
#include "server/staticfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace hl::server {

namespace {

QByteArray contentTypeOf(const QString& filePath)
{
    // Only the extension decides and the file is not opened; an unknown one gives
    // application/octet-stream.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    QByteArray name = type.name().toLatin1();
    if (type.inherits(QStringLiteral("text/plain")) || name == "application/json")
        name += "; charset=utf-8";
    return name;
}

} // namespace

void StaticFiles::mount(const QString& prefix, const QString& folder)
{
    Q_ASSERT(prefix.startsWith('/') && prefix.endsWith('/'));
    const QFileInfo info(folder);
    // The folder is resolved once, here: one created after mounting keeps serving nothing.
    m_mounts.push_back({prefix, info.isDir() ? info.canonicalFilePath() : QString()});
}

StaticFiles::Resolution StaticFiles::resolve(const QByteArray& target) const
{
    Resolution result;
    // Cutting comes before decoding, so an encoded "%3F" stays part of the name: "/models/a%3Fb"
    // asks for "a?b".
    QByteArray rawPath = target;
    if (const qsizetype q = rawPath.indexOf('?'); q >= 0)
        rawPath.truncate(q);
    if (const qsizetype f = rawPath.indexOf('#'); f >= 0)
        rawPath.truncate(f);
    const QByteArray decoded = QByteArray::fromPercentEncoding(rawPath);
    const QString path = QString::fromUtf8(decoded);
    // A decoding that does not round-trip hides bytes the checks below would not see.
    if (path.toUtf8() != decoded || decoded.contains('\0') || decoded.contains('\\')) {
        result.outcome = Outcome::Forbidden;
        return result;
    }

    for (const Mount& m : m_mounts) {
        if (!path.startsWith(m.prefix))
            continue;
        const QString relative = path.mid(m.prefix.size());
        const QStringList segments = relative.split('/');
        for (const QString& s : segments) {
            if (s == QLatin1String("..") || s.startsWith('.')) {
                result.outcome = Outcome::Forbidden;
                return result;
            }
            if (s.isEmpty())
                return result; // "//" or a folder: nothing to serve
        }
        if (m.canonicalFolder.isEmpty())
            return result;
        // The slash appended in the check below matters: without it "/srv/models-old" would count
        // as inside "/srv/models".
        const QFileInfo file(m.canonicalFolder + '/' + relative);
        if (!file.exists())
            return result;
        // Symbolic links are followed only while they stay inside the folder.
        if (!file.canonicalFilePath().startsWith(m.canonicalFolder + '/')) {
            result.outcome = Outcome::Forbidden;
            return result;
        }
        if (!file.isFile() || !file.isReadable())
            return result;
        result.outcome = Outcome::Found;
        result.filePath = file.canonicalFilePath();
        result.contentType = contentTypeOf(result.filePath);
        result.size = file.size();
        return result;
    }
    return result;
}

} // namespace hl::server
