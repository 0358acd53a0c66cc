// hearthlark-tool peer: a headless player. Joins a room with the real mesh and game document,
// sends a synthetic picture, prints what happens one line at a time and takes commands on
// standard input, so tables can be driven and checked from outside the GUI.
#include "tools/commands.h"

#include "app/gamesession.h"
#include "core/identitystore.h"
#include "core/keyvaluestore.h"
#include "core/json.h"
#include "core/randomstrings.h"
#include "game/fold.h"
#include "game/gamedocument.h"
#include "game/gametexts.h"
#include "game/logsentences.h"
#include "net/audiobackend.h"
#include "net/peermesh.h"
#include "net/rtcfactory.h"
#include "media/audiotrack.h"
#include "net/syntheticvideotrack.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>

#include <atomic>
#include <map>

#include <unistd.h>

namespace hl::tools {

namespace {

// Printed on standard output for --help and on standard error after a bad option. The command list
// describes what HeadlessPeer::command accepts, so the two have to change together.
const char kPeerUsage[] =
    "usage: hearthlark-tool peer --signal URL --room CODE --name NAME [options]\n"
    "  --id ID          peer id (default: a new one)\n"
    "  --loopback       only 127.0.0.1 candidates and no public STUN servers\n"
    "  --silent         no audio devices\n"
    "  --video WxH@FPS  synthetic picture (default 640x360@15), or \"none\"\n"
    "commands on standard input, one per line:\n"
    "  life PLAYER DELTA   change a player's life (PLAYER \"me\" is this peer)\n"
    "  poison PLAYER DELTA           change a player's poison counters\n"
    "  cmdr PLAYER SOURCE SLOT DELTA commander damage PLAYER took from SOURCE's commander\n"
    "                                SLOT (0 commander, 1 partner)\n"
    "  tax PLAYER SLOT DELTA         change the casts of a player's commander SLOT\n"
    "  counter PLAYER KEY DELTA      change a player counter (energy, experience or rad)\n"
    "  card-counter PLAYER X Y [KIND] put a card counter (+1/+1 by default) on a player's\n"
    "                                picture: card-counter ID\n"
    "  card-counter-adjust ID DELTA  change a card counter's value\n"
    "  card-counter-move ID X Y      move a card counter\n"
    "  card-counter-label ID [TEXT]  label a card counter (no text for none)\n"
    "  card-counter-remove ID        take a card counter off\n"
    "  virtual-card NAME             put a virtual card on this peer's picture where the next\n"
    "                                one goes: virtual-card ID\n"
    "  virtual-tap ID                tap or untap a virtual card\n"
    "  virtual-count ID N            set a virtual card's copies\n"
    "  virtual-move ID X Y           move a virtual card\n"
    "  virtual-remove ID             take a virtual card off the board\n"
    "  monarch PLAYER|none           make a player the monarch, or nobody\n"
    "  initiative PLAYER|none        give a player the initiative, or nobody\n"
    "  commanders NAME[;NAME]        set this peer's commanders (names split at \";\")\n"
    "  pass                pass the turn\n"
    "  kick PLAYER         vote to remove a player from the table\n"
    "  roll SIDES [COUNT]  roll dice\n"
    "  coin                flip a coin (a two-sided roll)\n"
    "  state               print the game state as JSON: state {...}\n"
    "  peers               print the peers\n"
    "  events              print the number of events: events N\n"
    "  fill N              append N one-die rolls\n"
    "  wait-events N       print \"events N\" once the record holds at least N events\n"
    "  digest              print the number of events and a hash of the whole shared record:\n"
    "                      digest N HEX (equal on players who hold the same record)\n"
    "  frames              print the video frames received from each peer: frames {...}\n"
    "  quit                leave (also at the end of input)\n";

// The defaults are what a run without the matching options uses. An fps of 0 stands for no
// picture, which --video none sets.
struct PeerOptions {
    QString signal;
    QString room;
    QString name;
    QString id;
    bool loopback = false;
    bool silent = false;
    int width = 640;
    int height = 360;
    int fps = 15;
};

// Returns nothing and fills `error` on the first bad argument. The two options without a value are
// handled first, and every other one takes the argument after it.
std::optional<PeerOptions> parseOptions(const QStringList& args, QString& error)
{
    PeerOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--loopback")) {
            o.loopback = true;
            continue;
        }
        if (a == QLatin1String("--silent")) {
            o.silent = true;
            continue;
        }
        // Nothing follows this argument, so it is either an option lacking its value or something
        // unknown. The message names both because the name has not been looked at yet.
        if (i + 1 >= args.size()) {
            error = QStringLiteral("missing value or unknown option: %1").arg(a);
            return std::nullopt;
        }
        // The next argument is taken as it is, even if it looks like an option: "--name --silent"
        // names the player "--silent".
        const QString v = args[++i];
        if (a == QLatin1String("--signal")) {
            o.signal = v;
        } else if (a == QLatin1String("--room")) {
            // Normalized before the check for emptiness below, so a code of which nothing remains
            // counts as missing.
            o.room = normalizeGameCode(v);
        } else if (a == QLatin1String("--name")) {
            o.name = v;
        } else if (a == QLatin1String("--id")) {
            o.id = v;
        } else if (a == QLatin1String("--video")) {
            // Width and height keep their values, but the HeadlessPeer constructor creates no
            // video track when fps is 0.
            if (v == QLatin1String("none")) {
                o.fps = 0;
                continue;
            }
            // "1280x720@30" gives 1280, 720 and 30. A missing part reads as an empty string, which
            // is no number, so "640@15" and "640x360" are both refused.
            const QStringList size = v.section('@', 0, 0).split('x');
            bool ok[3] = {};
            o.width = size.value(0).toInt(&ok[0]);
            o.height = size.value(1).toInt(&ok[1]);
            o.fps = v.section('@', 1).toInt(&ok[2]);
            // Sides run from 16 to 4096 and the rate from 1 to 60. A typed rate of 0 is refused,
            // which leaves "none" as the one way to have no picture.
            if (!ok[0] || !ok[1] || !ok[2] || o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096
                || o.fps < 1 || o.fps > 60) {
                error = QStringLiteral("--video wants WxH@FPS, got %1").arg(v);
                return std::nullopt;
            }
        } else {
            error = QStringLiteral("unknown option: %1").arg(a);
            return std::nullopt;
        }
    }
    // Checked after the loop, so the options can come in any order. A value given as an empty
    // string counts as missing too.
    if (o.signal.isEmpty() || o.room.isEmpty() || o.name.isEmpty()) {
        error = QStringLiteral("--signal, --room and --name are required");
        return std::nullopt;
    }
    if (o.id.isEmpty())
        o.id = newIdentifier();
    return o;
}

// Counts the frames of one peer's video; frames arrive on a decoder thread.
class FrameCounter final : public media::FrameSink {
public:
    // The track gets a plain pointer to this object, so a counter must not move. That is why
    // HeadlessPeer holds its counters through unique_ptr.
    explicit FrameCounter(std::shared_ptr<media::VideoTrack> track) : m_track(std::move(track)) { m_track->addSink(this); }
    // Must detach before the object goes, or the track would deliver frames to freed memory.
    ~FrameCounter() override { m_track->removeSink(this); }
    void onFrame(const media::VideoFrame&) override { ++m_frames; }
    [[nodiscard]] int frames() const { return m_frames; }
    [[nodiscard]] const std::shared_ptr<media::VideoTrack>& track() const { return m_track; }

private:
    // Shared ownership keeps the track alive until the destructor has detached, even if the peer's
    // stream has dropped it. countFrames also compares it to notice a new track.
    std::shared_ptr<media::VideoTrack> m_track;
    // Atomic because the decoder thread adds to it while the main thread reads it for "frames".
    std::atomic<int> m_frames = 0;
};

// One headless player: the mesh, the document and the console.
class HeadlessPeer {
public:
    // Builds the session and its tracks but joins nothing; start() opens the session. Input is not
    // read before the event loop runs, by which time start() has set the mesh and document that
    // commands use.
    explicit HeadlessPeer(const PeerOptions& options)
        : m_out(stdout), m_me(options.id), m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        net::RtcFactory::Options rtcOptions;
        rtcOptions.loopbackOnly = options.loopback;
        // Without --silent the audio option keeps its default. The silent backend takes the place
        // of one that would use devices.
        if (options.silent)
            rtcOptions.audio = std::make_shared<net::SilentAudioBackend>();
        app::GameSession::Parts parts{m_identities};
        parts.rtc = net::RtcFactory::create(rtcOptions);
        // Loopback needs both settings: this one leaves out the ICE servers, and loopbackOnly
        // above limits the candidates.
        parts.noIceServers = options.loopback;
        parts.peerId = m_me;
        m_session = std::make_unique<app::GameSession>(app::JoinRequest{options.room, options.name, options.signal},
                                                       std::move(parts));
        // With --video none, m_video stays null, which the destructor checks for.
        if (options.fps > 0) {
            m_video = std::make_shared<net::SyntheticVideoTrack>(options.width, options.height, options.fps);
            m_video->start();
            m_session->setOwnVideo(m_video);
        }
        m_session->setOwnAudio(std::make_shared<media::AudioTrack>());
        QObject::connect(&m_stdin, &QSocketNotifier::activated, [this] { readInput(); });
    }

    ~HeadlessPeer()
    {
        // The order matters. Subscriptions go first, so that closing cannot call back into a
        // half-destroyed object. The counters then leave their tracks while the session still
        // stands, and the picture stops after the session that sends it has closed.
        m_subs.clear();
        m_counters.clear();
        m_session->close();
        if (m_video)
            m_video->stop();
    }

    // An empty result means success and a string is the reason for failure, the reverse of the
    // optionals returned elsewhere here.
    [[nodiscard]] std::optional<QString> start()
    {
        if (auto error = m_session->open())
            return error;
        // Both are borrowed from the session and stay null until open() has succeeded, so the
        // subscriptions below have to come after it.
        m_mesh = m_session->mesh();
        m_doc = m_session->game();
        print(QStringLiteral("peer ") + m_me);
        m_subs += m_mesh->statusChanged.on([this](const QString& s) { print("status " + s); });
        m_subs += m_mesh->errorReceived.on([this](const net::SignalingError& e) {
            print("error " + e.code + ' ' + e.message);
        });
        // In an empty room the list adds nothing, and trimming turns "joined " into "joined".
        m_subs += m_mesh->joined.on([this](const QStringList& peers) { print(("joined " + peers.join(' ')).trimmed()); });
        m_subs += m_mesh->peersChanged.on([this](const QList<net::PeerSummary>&) {
            // A peer's video track can appear or be replaced with such a change, so the counters
            // are brought up to date before the list is printed.
            countFrames();
            printPeers();
        });
        m_subs += m_mesh->channelOpen.on([this](const QString& id) { print("channel-open " + id); });
        m_subs += m_mesh->dataReceived.on([this](const net::MeshData& d) {
            // The first byte is shown as 0 to 255, or -1 for an empty message. Without the
            // unsigned step, a byte of 0x80 would print as -128 where char is signed, not 128.
            const int type = d.data.isEmpty() ? -1 : int(quint8(d.data.front()));
            print(QStringLiteral("data %1 %2 %3").arg(d.from).arg(type).arg(d.data.size()));
        });
        m_subs += m_doc->subscribe([this] { documentChanged(); });
        return std::nullopt;
    }

private:
    void print(const QString& line)
    {
        m_out << line << '\n';
        // Flushed after each line, because output to a pipe is otherwise held back and a script
        // waiting for a line would not see it.
        m_out.flush();
    }

    void printPeers()
    {
        QJsonArray peers;
        // "video" tells whether the peer's stream exists and has a video track, not whether frames
        // arrive; "frames" answers that.
        for (const net::PeerSummary& p : m_mesh->list())
            peers.append(QJsonObject{{"id", p.id},
                                     {"name", p.name},
                                     {"connection", p.connection},
                                     {"channelOpen", p.channelOpen},
                                     {"video", bool(p.stream && p.stream->video)}});
        print("peers " + jsonText(peers));
    }

    // Keeps one counter on each peer's current video track; frames of earlier tracks are kept.
    void countFrames()
    {
        for (const net::PeerSummary& p : m_mesh->list()) {
            const auto video = p.stream ? p.stream->video : nullptr;
            // Looking the peer up creates an empty entry, so one without video is still listed by
            // "frames", with 0.
            auto& counter = m_counters[p.id];
            if (video && (!counter || counter->track() != video)) {
                // The old count has to be saved before the counter is replaced. After 120 frames
                // on a first track and 30 on a second, 120 is stored here and "frames" shows 150.
                // If the video just goes away, the counter stays and its total is kept.
                if (counter)
                    m_framesBefore[p.id] += counter->frames();
                counter = std::make_unique<FrameCounter>(video);
            }
        }
    }

    void printFrames()
    {
        QJsonObject frames;
        // Goes through every peer ever counted, including those who have left, since entries are
        // not removed during the run.
        for (const auto& [id, counter] : m_counters)
            frames.insert(id, m_framesBefore.value(id) + (counter ? counter->frames() : 0));
        print("frames " + jsonText(frames));
    }

    [[nodiscard]] qsizetype eventCount() const
    {
        // Counts the entries of the shared document itself. The list can be absent, and that
        // counts as zero.
        const game::crdt::List* events = m_doc->document().findList(QStringLiteral("events"));
        return events ? events->size() : 0;
    }

    [[nodiscard]] static bool isCardCounterKind(const QString& kind)
    {
        // Compares with the exact keys of the table, such as "p1p1", so that a kind not in it is
        // refused before it gets into the shared record.
        for (const auto& entry : game::texts::kCardCounterKinds)
            if (entry.key == kind)
                return true;
        return false;
    }

    // The own virtual card with that id, or an empty record.
    [[nodiscard]] QJsonObject virtualCard(const QString& id) const
    {
        // The search goes by id alone and does not compare the owner. An unknown id gives the
        // empty record, on which virtual-tap does nothing.
        for (const QJsonValue& card : m_doc->getSnapshot()->virtualCards)
            if (card.toObject().value(QStringLiteral("id")).toString() == id)
                return card.toObject();
        return {};
    }

    // A card without a picture, placed as the program places the next card from the lookup.
    void addVirtualCard(const QString& name)
    {
        const auto state = m_doc->getSnapshot();
        int owned = 0;
        // Each comparison adds 0 or 1: of three cards on the table with two owned by this peer,
        // the result is 2. The placement is worked out from that number and this peer's board.
        for (const QJsonValue& card : state->virtualCards)
            owned += card.toObject().value(QStringLiteral("owner")).toString() == m_me;
        const QJsonObject placement = game::newVirtualCardPlacement(state->boards.value(m_me), owned);
        // The explicit null is the missing picture data. The id that comes back is printed so that
        // later virtual commands can name the card.
        print("virtual-card "
              + m_doc->addVirtualCard(m_me, {{QStringLiteral("name"), name}, {QStringLiteral("scryfall"), QJsonValue()}},
                                      placement));
    }

    void documentChanged()
    {
        const auto state = m_doc->getSnapshot();
        // Each change walks the whole log again, and m_seenLines lets an entry print just once.
        // The first pass therefore also prints what was in the log before this peer joined.
        for (const game::LogEntry& entry : state->log) {
            if (m_seenLines.contains(entry.id()))
                continue;
            // Marked before the text is known, so an entry with an empty sentence is not looked at
            // again.
            m_seenLines.insert(entry.id());
            const QString text = game::plainText(game::logSentence(*state, entry, m_me));
            if (!text.isEmpty())
                print("log " + text);
        }
        // Zero means that nobody is waiting. After "wait-events 10", a record of 7 prints nothing;
        // if it then grows to 12 at once, "events 12" is printed, and the wait is cleared so that
        // it is not repeated.
        if (m_waitEvents > 0 && eventCount() >= m_waitEvents) {
            m_waitEvents = 0;
            print(QStringLiteral("events %1").arg(eventCount()));
        }
    }

    void readInput()
    {
        char buffer[4096];
        // One read per notification takes what is there, up to the buffer's size, and does not
        // wait for more. A line can arrive in pieces, or several in one read.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // Input at its end stays readable, so the notifier would fire over and over until the
            // loop stops. A read error is treated like the end of input.
            m_stdin.setEnabled(false);
            QCoreApplication::quit(); // end of input
            return;
        }
        // Bytes collect here until a newline comes. After "li" and then "fe me -1\npa", the
        // command "life me -1" runs and "pa" stays. Decoding whole lines keeps a UTF-8 character
        // split between two reads intact.
        m_pending.append(buffer, qsizetype(n));
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                command(line);
        }
    }

    // Runs one trimmed, non-empty line. The branches test the verb together with the number of
    // words, so a wrong count falls through to the last else. Numbers are read before anything is
    // changed, and a bad one clears `ok`, which skips the change and prints the error at the end.
    void command(const QString& line)
    {
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        const QString& verb = w.first();
        bool ok = true;
        // PLAYER arguments: "me" is this peer.
        const auto player = [&](qsizetype i) { return w[i] == QLatin1String("me") ? m_me : w[i]; };
        // A number argument; clears `ok` when it is not one.
        const auto number = [&](qsizetype i) {
            bool valid = false;
            const double value = w[i].toDouble(&valid);
            // Combined with the earlier value, so a good number cannot hide a bad one before it:
            // in "card-counter me x 0.5" the y is valid but `ok` stays false.
            ok = ok && valid;
            return value;
        };
        // A commander slot: 0 or 1.
        const auto slot = [&](qsizetype i) {
            const double value = number(i);
            // Compared before the conversion to int, so that 0.5 is refused and not cut down to
            // slot 0.
            ok = ok && (value == 0 || value == 1);
            return int(value);
        };
        // A designation's holder: a player, or nobody for "none".
        const auto holder = [&](qsizetype i) {
            // No player is passed on as an empty optional, so a player whose id is "none" cannot
            // be named here.
            return w[i] == QLatin1String("none") ? std::nullopt : std::optional<QString>(player(i));
        };
        if (verb == QLatin1String("life") && w.size() == 3) {
            const double delta = number(2);
            if (ok)
                m_doc->push(game::build::life(player(1), delta));
        } else if (verb == QLatin1String("poison") && w.size() == 3) {
            const double delta = number(2);
            if (ok)
                m_doc->push(game::build::poison(player(1), delta));
        } else if (verb == QLatin1String("cmdr") && w.size() == 5) {
            const int i = slot(3);
            const double delta = number(4);
            if (ok)
                m_doc->push(game::build::commanderDamage(player(1), player(2), i, delta));
        } else if (verb == QLatin1String("tax") && w.size() == 4) {
            const int i = slot(2);
            const double delta = number(3);
            if (ok)
                m_doc->push(game::build::commanderTax(player(1), i, delta));
        } else if (verb == QLatin1String("counter") && w.size() == 4) {
            const game::PlayerCounter counter = game::playerCounterFromKey(w[2]);
            const double delta = number(3);
            // A key that gives None is refused here, so no event without a counter is pushed.
            ok = ok && counter != game::PlayerCounter::None;
            if (ok)
                m_doc->push(game::build::playerCounter(player(1), counter, delta));
        } else if (verb == QLatin1String("card-counter") && (w.size() == 4 || w.size() == 5)) {
            const double x = number(2);
            const double y = number(3);
            const QString kind = w.size() == 5 ? w[4] : QStringLiteral("p1p1");
            ok = ok && isCardCounterKind(kind);
            // The printed id is what the adjust, move, label and remove commands take.
            if (ok)
                print("card-counter " + m_doc->addCardCounter(player(1), x, y, kind));
        } else if (verb == QLatin1String("card-counter-adjust") && w.size() == 3) {
            const double delta = number(2);
            if (ok)
                m_doc->adjustCardCounter(w[1], delta);
        } else if (verb == QLatin1String("card-counter-move") && w.size() == 4) {
            // Both numbers are read while the object is built, so `ok` covers the pair and a
            // half-valid position is never applied.
            const QJsonObject at{{QStringLiteral("x"), number(2)}, {QStringLiteral("y"), number(3)}};
            if (ok)
                m_doc->updateCardCounter(w[1], at);
        } else if (verb == QLatin1String("card-counter-label") && w.size() >= 2) {
            // Taken from the line and not from the split words, so that spaces inside the text are
            // kept. The label is cut to 40 UTF-16 units, and with no text it becomes empty.
            m_doc->updateCardCounter(w[1], {{QStringLiteral("label"), line.section(' ', 2).trimmed().left(40)}});
        } else if (verb == QLatin1String("card-counter-remove") && w.size() == 2) {
            m_doc->removeCardCounter(w[1]);
        } else if (verb == QLatin1String("virtual-card") && w.size() >= 2) {
            addVirtualCard(line.section(' ', 1).trimmed());
        } else if (verb == QLatin1String("virtual-tap") && w.size() == 2) {
            // The command toggles, so it needs the card's present state from the snapshot. A card
            // without a "tapped" field reads as false and becomes tapped.
            const QJsonObject card = virtualCard(w[1]);
            if (!card.isEmpty())
                m_doc->updateVirtualCard(w[1], {{QStringLiteral("tapped"), !card.value(QStringLiteral("tapped")).toBool()}});
        } else if (verb == QLatin1String("virtual-count") && w.size() == 3) {
            const double count = number(2);
            if (ok)
                m_doc->updateVirtualCard(w[1], {{QStringLiteral("count"), count}});
        } else if (verb == QLatin1String("virtual-move") && w.size() == 4) {
            const QJsonObject at{{QStringLiteral("x"), number(2)}, {QStringLiteral("y"), number(3)}};
            if (ok)
                m_doc->updateVirtualCard(w[1], at);
        } else if (verb == QLatin1String("virtual-remove") && w.size() == 2) {
            m_doc->removeVirtualCard(w[1]);
        } else if (verb == QLatin1String("monarch") && w.size() == 2) {
            m_doc->push(game::build::monarch(holder(1)));
        } else if (verb == QLatin1String("initiative") && w.size() == 2) {
            m_doc->push(game::build::initiative(holder(1)));
        } else if (verb == QLatin1String("commanders") && w.size() >= 2) {
            QStringList names;
            // Split at semicolons, so a comma stays part of a name. "A; B;" gives A and B, since
            // blank pieces are dropped, and a lone ";" sets an empty list.
            for (const QString& name : line.section(' ', 1).split(';'))
                if (!name.trimmed().isEmpty())
                    names.append(name.trimmed());
            m_doc->setCommanders(names);
        } else if (verb == QLatin1String("coin") && w.size() == 1) {
            m_doc->roll(2);
        } else if (verb == QLatin1String("pass") && w.size() == 1) {
            m_doc->passTurn();
        } else if (verb == QLatin1String("kick") && w.size() == 2) {
            m_doc->voteKick(player(1));
        } else if (verb == QLatin1String("roll") && (w.size() == 2 || w.size() == 3)) {
            const int sides = w[1].toInt(&ok);
            bool countOk = true;
            const double count = w.size() == 3 ? w[2].toDouble(&countOk) : 1;
            ok = ok && countOk;
            if (ok)
                m_doc->roll(sides, count);
        } else if (verb == QLatin1String("state") && w.size() == 1) {
            print("state " + jsonText(m_doc->getSnapshot()->toJson()));
        } else if (verb == QLatin1String("peers") && w.size() == 1) {
            printPeers();
        } else if (verb == QLatin1String("events") && w.size() == 1) {
            print(QStringLiteral("events %1").arg(eventCount()));
        } else if (verb == QLatin1String("fill") && w.size() == 2) {
            const int n = w[1].toInt(&ok);
            // Each pass is a separate roll, so that the record grows. A bad number leaves `ok`
            // false and a negative one ends the loop at once; neither rolls anything.
            for (int i = 0; ok && i < n; ++i)
                m_doc->roll(6, 1);
        } else if (verb == QLatin1String("wait-events") && w.size() == 2) {
            // A new wait replaces the one before it, and a bad number, which reads as 0, cancels
            // it.
            m_waitEvents = w[1].toInt(&ok);
            if (ok)
                documentChanged();
        } else if (verb == QLatin1String("digest") && w.size() == 1) {
            // Hashes the encoded document, not the folded state. The first 8 of the 32 bytes are
            // printed, which makes 16 hex digits.
            const QByteArray hash = QCryptographicHash::hash(m_doc->document().encodeState(), QCryptographicHash::Sha256);
            print(QStringLiteral("digest %1 %2").arg(eventCount()).arg(QString::fromLatin1(hash.left(8).toHex())));
        } else if (verb == QLatin1String("frames") && w.size() == 1) {
            printFrames();
        } else if (verb == QLatin1String("quit") && w.size() == 1) {
            // Ends the event loop only. The session is closed by the destructor when runPeer
            // returns.
            QCoreApplication::quit();
        } else {
            ok = false;
        }
        if (!ok)
            print("error unknown command: " + line);
    }

    QTextStream m_out;
    const QString m_me;
    // Both stores live in memory, so nothing about the identity outlasts the process. They are
    // declared ahead of m_identities, which is built from them.
    MemoryKeyValueStore m_local;
    MemoryKeyValueStore m_window;
    // Declared before m_session, so it is destroyed after the session that was given it.
    IdentityStore m_identities{m_local, m_window, SystemClock::instance()};
    std::unique_ptr<app::GameSession> m_session;
    net::PeerMesh* m_mesh = nullptr; // the session's, while open
    game::GameDocument* m_doc = nullptr;
    std::shared_ptr<net::SyntheticVideoTrack> m_video;
    Subscriptions m_subs;
    QSocketNotifier m_stdin;
    // Input after the last newline, still waiting for the rest of its line.
    QByteArray m_pending;
    QSet<QString> m_seenLines;
    std::map<QString, std::unique_ptr<FrameCounter>> m_counters;
    // For each peer, the frames of the tracks it had before the current one; printFrames adds the
    // running counter.
    QMap<QString, int> m_framesBefore;
    qsizetype m_waitEvents = 0;
};

} // namespace

int runPeer(const QStringList& args)
{
    // Looked for before parsing, because parseOptions does not know --help and would refuse it. It
    // works in any place and without the required options.
    if (args.contains(QLatin1String("--help"))) {
        QTextStream(stdout) << kPeerUsage;
        return 0;
    }
    QString error;
    const auto options = parseOptions(args, error);
    if (!options) {
        QTextStream(stderr) << "hearthlark-tool peer: " << error << "\n" << kPeerUsage;
        return 2;
    }
    // A local object, so leaving this function by either path below runs the destructor and with
    // it the orderly shutdown.
    HeadlessPeer peer(*options);
    if (const auto refused = peer.start()) {
        QTextStream(stderr) << "hearthlark-tool peer: " << *refused << "\n";
        return 2;
    }
    // From here on the mesh, the document and standard input drive the peer, until "quit" or the
    // end of input stops the loop.
    return QCoreApplication::exec();
}

} // namespace hl::tools
