/*
 * Turns the manifest's JSON into a ModelManifest or a message about what is wrong. parseManifest
 * takes each sub-record out with record and reads its values through Fields, whose getters either
 * return a checked value or throw. The catch in parseManifest turns that exception into the
 * returned text. Nothing here compares the embedder's dim with the index's; ModelLoader::finish
 * does that.
 */
#include "recognition/worker/modelmanifest.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace hl::recognition {

namespace {

// Reads the fields of one record; the first bad one throws its message, caught in parseManifest.
class Fields {
public:
    Fields(const QJsonObject& object, QString path) : m_object(object), m_path(std::move(path)) { }

    [[nodiscard]] QString text(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isString() || v.toString().isEmpty())
            fail(key, "is not a text");
        return v.toString();
    }
    [[nodiscard]] QString digest(const char* key) const
    {
        // Upper-case hex is refused because fetchModelFile compares digests as exact text.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isString() || !hex.match(v.toString()).hasMatch())
            fail(key, "is not a SHA-256 digest in lower-case hex");
        return v.toString();
    }
    [[nodiscard]] int positive(const char* key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        const double d = v.toDouble(-1);
        // Accepts 1 to 16777216, which int holds exactly; 512.5 fails on floor and the text "512"
        // on isDouble.
        if (!v.isDouble() || d < 1 || d > 1 << 24 || d != std::floor(d))
            fail(key, "is not a positive whole number");
        return int(d);
    }
    [[nodiscard]] std::array<double, 4> crop(const char* key) const
    {
        const QJsonArray a = m_object.value(QLatin1String(key)).toArray();
        std::array<double, 4> out{};
        bool ok = a.size() == 4;
        // Stops at the first bad value. A missing key or a value of another type gives an empty
        // array, so ok is false from the start.
        for (qsizetype i = 0; ok && i < 4; ++i) {
            ok = a[i].isDouble() && a[i].toDouble() >= 0 && a[i].toDouble() <= 1;
            out[std::size_t(i)] = a[i].toDouble();
        }
        // [0.5, 0, 0.5, 1] fails because x0 equals x1: the crop must have an area.
        if (!ok || out[0] >= out[2] || out[1] >= out[3])
            fail(key, "is not [x0, y0, x1, y1] with 0 <= x0 < x1 <= 1 and 0 <= y0 < y1 <= 1");
        return out;
    }

private:
    [[noreturn]] void fail(const char* key, const char* problem) const
    {
        throw std::runtime_error(QStringLiteral("manifest: %1.%2 %3").arg(m_path, QLatin1String(key), QLatin1String(problem)).toStdString());
    }

    QJsonObject m_object;
    QString m_path;
};

QJsonObject record(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // An absent key and a value of another type get the same message.
    if (!v.isObject())
        throw std::runtime_error(QStringLiteral("manifest: %1 is missing").arg(QLatin1String(key)).toStdString());
    return v.toObject();
}

} // namespace

std::variant<ModelManifest, QString> parseManifest(const QJsonObject& json)
{
    try {
        ModelManifest m;
        // Read without Fields, so an empty version is accepted, unlike the other texts.
        const QJsonValue version = json.value(QLatin1String("version"));
        if (!version.isString())
            throw std::runtime_error("manifest: version is not a text");
        m.version = version.toString();

        const Fields e(record(json, "embedder"), QStringLiteral("embedder"));
        // Braced lists are evaluated left to right, so file is checked before sha256 and sha256
        // before dim, which settles what is reported when several are wrong.
        m.embedder = {e.text("file"), e.digest("sha256"), e.positive("dim"),
                      QSize(e.positive("width"), e.positive("height")), e.crop("crop")};

        const Fields i(record(json, "index"), QStringLiteral("index"));
        m.index = {i.text("vectors"), i.digest("vectorsSha256"), i.text("cards"), i.digest("cardsSha256"),
                   i.positive("count"), i.positive("dim")};

        // An absent or null detector is fine, but a malformed one rejects the whole manifest,
        // whereas a failed detector download does not stop a load.
        if (json.contains(QLatin1String("detector")) && !json.value(QLatin1String("detector")).isNull()) {
            const Fields d(record(json, "detector"), QStringLiteral("detector"));
            m.detector = ModelManifest::Detector{d.text("file"), d.digest("sha256"),
                                                 QSize(d.positive("width"), d.positive("height"))};
        }
        return m;
    } catch (const std::runtime_error& e) {
        return QString::fromStdString(e.what());
    }
}

} // namespace hl::recognition
