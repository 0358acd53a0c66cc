// identify: names the card at a point of a picture with the recognition models of a folder, the way
// the worker does in a game, and prints the IdentifyResult as JSON. The folder is read as a
// file: models address through the worker's own loading (no download cache).
#include "cards/decktext.h"
#include "recognition/worker/recognitionworker.h"
#include "tools/commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTextStream>
#include <QUrl>

namespace hl::tools {

namespace {

using namespace hl::recognition;

constexpr const char* kUsage =
    "usage: hearthlark-tool identify IMAGE --models DIR --point X,Y [--quad X,Y,X,Y,X,Y,X,Y] [--names FILE] [--deck FILE]\n"
    "  points are normalized to the picture (0 to 1, origin top left); --quad is a drawn outline\n"
    "  --names: card names the name reader may read, one a line; --deck: a decklist limiting the candidates\n";

// Splits at commas and wants exactly `count` parts. With a count of 2, "0.5, 1" gives {0.5, 1},
// while "0.5", "0.5,x" and "0.5,1.2" give nothing.
std::optional<std::vector<double>> numbers(const QString& text, int count)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return std::nullopt;
    std::vector<double> out;
    for (const QString& part : parts) {
        bool ok = false;
        out.push_back(part.trimmed().toDouble(&ok));
        if (!ok || out.back() < 0 || out.back() > 1)
            return std::nullopt;
    }
    return out;
}

// On failure the reason goes to `error` without the "identify: " prefix, which the caller puts in
// front.
std::optional<QString> readText(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Returns 2 for bad arguments, 1 when a file cannot be read or the worker reports a failure, and 0
// once a result is printed.
int runIdentify(const QStringList& args)
{
    QTextStream err(stderr);
    QString image, models, names, deckFile;
    std::optional<std::vector<double>> point, quad;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool option = a.startsWith(QLatin1String("--"));
        // Each option takes a value, so one in last place is an error. This check is what keeps
        // the args[++i] below inside the list. The comma in the return writes the message first
        // and then yields the status.
        if (option && i + 1 == args.size())
            return err << kUsage, 2;
        if (a == QLatin1String("--models")) {
            models = args[++i];
        } else if (a == QLatin1String("--point")) {
            if (!(point = numbers(args[++i], 2)))
                return err << "identify: --point wants X,Y between 0 and 1\n", 2;
        } else if (a == QLatin1String("--quad")) {
            if (!(quad = numbers(args[++i], 8)))
                return err << "identify: --quad wants eight numbers between 0 and 1\n", 2;
        } else if (a == QLatin1String("--names")) {
            names = args[++i];
        } else if (a == QLatin1String("--deck")) {
            deckFile = args[++i];
        } else if (option || !image.isEmpty()) {
            // Reached by an option not handled above or by a second picture.
            return err << kUsage, 2;
        } else {
            image = a;
        }
    }
    // A point or an outline is enough. With an outline alone the point is worked out from its
    // corners further down.
    if (image.isEmpty() || models.isEmpty() || (!point && !quad))
        return err << kUsage, 2;

    QImage frame(image);
    if (frame.isNull())
        return err << "identify: cannot read the picture " << image << "\n", 1;
    // Whatever format the file had, the request carries three bytes per pixel in the order red,
    // green, blue.
    frame = frame.convertToFormat(QImage::Format_RGB888);

    QString error;
    // Stays unset without --deck. A decklist that was read but has no entries gives a set, empty
    // list instead, so the two cases reach the worker as different values.
    std::optional<QStringList> deck;
    if (!deckFile.isEmpty()) {
        const auto text = readText(deckFile, error);
        if (!text)
            return err << "identify: " << error << "\n", 1;
        deck.emplace();
        for (const cards::DeckEntry& entry : cards::DeckText::parse(*text).entries)
            deck->append(entry.name);
    }
    std::optional<QStringList> catalogue;
    if (!names.isEmpty()) {
        const auto text = readText(names, error);
        if (!text)
            return err << "identify: " << error << "\n", 1;
        catalogue = text->split(u'\n', Qt::SkipEmptyParts);
        // Trimming also removes the carriage return left by Windows line ends, which would
        // otherwise stay part of the name.
        for (QString& name : *catalogue)
            name = name.trimmed();
    }

    IdentifyMessage request{1, std::move(frame), {}, deck, std::nullopt};
    if (quad) {
        Quad q{};
        // The eight numbers are x,y pairs in the order given: corner 1 takes numbers 2 and 3,
        // corner 3 takes 6 and 7.
        for (std::size_t c = 0; c < 4; ++c)
            q[c] = QPointF((*quad)[2 * c], (*quad)[2 * c + 1]);
        request.quad = q;
        // A given --point wins. Otherwise the mean of the corners is used: (0.2,0.2), (0.4,0.2),
        // (0.4,0.6) and (0.2,0.6) give (0.3,0.4).
        request.point = point ? QPointF((*point)[0], (*point)[1]) : (q[0] + q[1] + q[2] + q[3]) / 4;
    } else {
        request.point = QPointF((*point)[0], (*point)[1]);
    }

    // The worker's messages in order: the load's statuses, then the answer.
    auto worker = startRecognitionWorker(WorkerOptions{});
    QEventLoop loop;
    // Counts as failed until a result arrives, so the FailedMessage branch needs to set nothing.
    int status = 1;
    // Subscribed before anything is posted, so no message can come ahead of the handler. It holds
    // references to `loop`, `status` and `err`. Statuses are just printed; a result or a failure
    // ends the loop.
    const Unsubscribe off = worker->received.on([&](const FromWorker& message) {
        if (const auto* s = std::get_if<StatusMessage>(&message)) {
            if (s->status.state == RecognitionStatus::State::Loading)
                err << "identify: " << s->status.detail << "\n";
            else if (s->status.state != RecognitionStatus::State::Ready)
                err << "identify: " << s->status.reason << "\n";
        } else if (const auto* r = std::get_if<ResultMessage>(&message)) {
            QTextStream(stdout) << QJsonDocument(toJson(r->result)).toJson(QJsonDocument::Indented);
            status = 0;
            loop.quit();
        } else if (const auto* f = std::get_if<FailedMessage>(&message)) {
            err << "identify: " << f->error << "\n";
            loop.quit();
        }
    });
    // The path is made absolute for the file address. The final slash marks the folder as the
    // base: without it, resolving a relative name would replace the folder's own name.
    worker->post(InitMessage{QUrl::fromLocalFile(QDir(models).absolutePath() + u'/').toString()});
    // Posted between the models and the request, so the names are ahead of the picture in the
    // order of messages.
    if (catalogue)
        worker->post(CatalogueMessage{*catalogue});
    worker->post(std::move(request));
    loop.exec();
    // Ends the subscription while the variables its handler refers to still exist.
    off();
    return status;
}

} // namespace hl::tools
