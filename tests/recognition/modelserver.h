#pragma once

// The fixture models (tests/recognition/fixtures, made by make_fixture_models.py) served on
// loopback under /models/, and pictures of the fixture cards to recognise.

#include "support/localhttpserver.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>

#include <array>

namespace hl::test {

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(HEARTHLARK_RECOGNITION_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QJsonObject fixtureManifest()
{
    return QJsonDocument::fromJson(fixtureBytes(QStringLiteral("manifest.json"))).object();
}

class ModelServer {
public:
    ModelServer()
    {
        for (const char* name : {"manifest.json", "embedder.onnx", "vectors.bin", "cards.json", "detector.onnx"})
            m_files[QString::fromLatin1(name)] = fixtureBytes(QString::fromLatin1(name));
        m_http.route(QStringLiteral("/models/*"), [this](const HttpSeen& seen) {
            const QString name = QUrl(QString::fromUtf8(seen.target)).path().mid(int(sizeof("/models/")) - 1);
            if (!m_files.contains(name))
                return HttpAnswer{404, "not found", "text/plain", {}};
            return HttpAnswer{200, m_files.value(name), "application/octet-stream", {}};
        });
    }

    [[nodiscard]] QUrl modelsUrl() const { return m_http.url(QStringLiteral("/models/")); }
    [[nodiscard]] LocalHttpServer& http() { return m_http; }

    void setFile(const QString& name, const QByteArray& bytes) { m_files[name] = bytes; }
    void removeFile(const QString& name) { m_files.remove(name); }
    void setManifest(const QJsonObject& manifest) { m_files[QStringLiteral("manifest.json")] = QJsonDocument(manifest).toJson(); }
    // The fixture manifest without its detector record.
    void dropDetector()
    {
        QJsonObject manifest = fixtureManifest();
        manifest.remove(QStringLiteral("detector"));
        setManifest(manifest);
    }

    // Serves other bytes as the file of a manifest record, with their digest in the manifest
    // (e.g. "embedder", "sha256", "embedder.onnx").
    void publish(const QString& record, const QString& digestField, const QString& name, const QByteArray& bytes)
    {
        QJsonObject manifest = QJsonDocument::fromJson(m_files.value(QStringLiteral("manifest.json"))).object();
        QJsonObject entry = manifest.value(record).toObject();
        entry[digestField] = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        manifest[record] = entry;
        setManifest(manifest);
        setFile(name, bytes);
    }

    // How many requests asked for the file.
    [[nodiscard]] int requestsFor(const QString& name) const
    {
        int n = 0;
        for (const HttpSeen& seen : m_http.requests())
            n += QUrl(QString::fromUtf8(seen.target)).path() == QStringLiteral("/models/") + name;
        return n;
    }

private:
    LocalHttpServer m_http;
    QMap<QString, QByteArray> m_files;
};

// The fixture cards as the tests paint them: the colour of each quarter (TL, TR, BL, BR), each
// channel dark (26) or bright (230). Keep in step with make_fixture_models.py.
struct FixtureCard {
    const char* name;
    std::array<QColor, 4> quarters;
};
namespace fixturecolours {
inline const QColor R(230, 26, 26), Y(230, 230, 26), W(230, 230, 230), G(26, 230, 26), C(26, 230, 230), B(26, 26, 230),
    M(230, 26, 230);
} // namespace fixturecolours
inline const FixtureCard kBolt{"Lightning Bolt", {fixturecolours::R, fixturecolours::Y, fixturecolours::W, fixturecolours::R}};
inline const FixtureCard kElves{"Llanowar Elves", {fixturecolours::G, fixturecolours::C, fixturecolours::G, fixturecolours::W}};
inline const FixtureCard kCounterspell{"Counterspell", {fixturecolours::B, fixturecolours::W, fixturecolours::M, fixturecolours::B}};
inline const FixtureCard kRitual{"Dark Ritual", {fixturecolours::M, fixturecolours::R, fixturecolours::Y, fixturecolours::C}};

// Paints an upright card into the picture (pixels).
inline void paintCard(QImage& picture, const QRect& rect, const FixtureCard& card)
{
    QPainter p(&picture);
    const int hw = rect.width() / 2;
    const int hh = rect.height() / 2;
    p.fillRect(QRect(rect.left(), rect.top(), hw, hh), card.quarters[0]);
    p.fillRect(QRect(rect.left() + hw, rect.top(), rect.width() - hw, hh), card.quarters[1]);
    p.fillRect(QRect(rect.left(), rect.top() + hh, hw, rect.height() - hh), card.quarters[2]);
    p.fillRect(QRect(rect.left() + hw, rect.top() + hh, rect.width() - hw, rect.height() - hh), card.quarters[3]);
}

// A dark 1280 x 720 table (RGB888) with the cards painted on it.
inline QImage tablePicture(std::initializer_list<std::pair<QRect, FixtureCard>> cards, QSize size = QSize(1280, 720))
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(QColor(30, 30, 30));
    for (const auto& [rect, card] : cards)
        paintCard(picture, rect, card);
    return picture;
}

} // namespace hl::test
