// bench_server: hearthlark-server on loopback under a load of raw WebSocket clients. The server
// runs in a child process (so its memory and CPU are its own); this process is the load generator:
// one thread, non-blocking sockets and epoll, answering the server's pings like a real client.
//
// Each of two runs starts a fresh server, joins the idle clients (rooms of 4 that only answer
// pings) and the active ones (rooms of 4 relaying offers and candidates), then measures:
//   memory per connection   server RSS growth per joined WebSocket, idle and active
//   relays per CPU second    relays delivered while every active client sends as fast as the
//                            server takes it, over the server's own CPU time (first run only)
//   relay latency            steady traffic for a while, from send to delivery, for receivers
//                            outside the set of "heavy" receivers, which get an extra stream of
//                            large offers; in the second run the heavy receivers stop reading
// and reports the second run's latencies as ratios of the first's. `--repeat N` alternates N
// pairs of runs and reports medians, for a machine whose load changes while it runs.
#include "server/signalingserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Settings shared by both runs of a pair. main fills them from option and value pairs, except
// saturateSeconds, which has no option. The defaults make 2000 + 500 * 4 = 4000 connections.
struct Options {
    int idle = 2000;
    int activeRooms = 500;
    int heavy = 200; // receivers of the extra stream, the slow readers of the second run
    int saturateSeconds = 5;
    int steadySeconds = 30;
    int repeat = 1; // pairs of runs, alternating, against a machine whose load changes
};

constexpr int kRoomSize = 4;
// addRooms opens this many sockets and waits until all of them joined before it opens the next
// batch, which bounds the handshakes in progress at once.
constexpr int kConnectBatch = 100;
// Steady traffic of each active sender, well below what the server relays at saturation so that
// latency is not queueing: a candidate to each roommate every 4 s, an offer to each every 16 s;
// the heavy receivers' roommates also send them a 16 KiB offer every 2 s.
constexpr int64_t kCandidateEveryUs = 4'000'000;
constexpr int64_t kOfferEveryUs = 16'000'000;
// With the default options 1800 clients send: 1800 * 3 / 4 = 1350 candidates, about 338 ordinary
// offers and 200 * 3 / 2 = 300 heavy offers a second, so roughly 2000 relays a second.
constexpr int64_t kHeavyEveryUs = 2'000'000;
// The three sizes are those of the padding in the "x" field; queueSignal adds the JSON around it
// and the frame header on top.
constexpr size_t kCandidateBytes = 160;
constexpr size_t kOfferBytes = 3000;
constexpr size_t kHeavyBytes = 16 * 1024;

// A steady clock, read in this one process for both the send stamp and the arrival, so the two can
// be subtracted without any clock matching.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Leaves through std::exit, so destructors of locals such as ServerProcess do not run. The child
// still ends, because its control pipe then reads end of file.
void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_server: %s\n", what.c_str());
    std::exit(1);
}

// ---- the server process ----

// Runs the real server until told to quit. Commands arrive as bytes on `control`: 's' writes
// "relays slowReaderDrops connections" as a line to `report`, 'q' quits.
[[noreturn]] void serveInChild(int portOut, int control, int report)
{
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are locals of
    // this function, which never returns.
    int argc = 1;
    char name[] = "bench-server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("hearthlark.server.info=false"));
    hl::server::ServerConfig config;
    // Port 0 lets the kernel pick a free port; the real one goes back to the parent through
    // portOut.
    config.port = 0;
    config.maxConnections = 20000;
    config.maxConnectionsPerClient = 20000; // every client is 127.0.0.1
    config.maxRooms = 10000;
    hl::server::SignalingServer server(config);
    if (!server.listen())
        std::_Exit(2);
    // Written only after listen succeeded, so the parent's blocking read of the port is also its
    // wait for a server that accepts connections.
    const quint16 port = server.port();
    if (write(portOut, &port, sizeof port) != sizeof port)
        std::_Exit(2);
    QSocketNotifier notifier(control, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char command = 0;
        // A read of 0 bytes means the parent's end is closed, so the child quits even if the
        // parent ended without sending 'q'.
        if (read(control, &command, 1) != 1 || command == 'q') {
            QCoreApplication::quit();
            return;
        }
        const std::string line = std::to_string(server.hub().relayCount()) + ' '
            + std::to_string(server.slowReaderDrops()) + ' ' + std::to_string(server.connectionCount()) + '\n';
        if (write(report, line.data(), line.size()) < 0)
            QCoreApplication::quit();
    });
    app.exec();
    // _Exit runs no exit handlers and flushes no stdio. The fork copied the parent's stdout
    // buffer, and flushing it here could print the parent's text a second time.
    std::_Exit(0);
}

// Owns one forked server for one run: the constructor returns once the server listens, and the
// destructor tells it to quit and waits for it. Memory and CPU are read from /proc by pid, so
// these two readings cost the server no work.
class ServerProcess {
public:
    ServerProcess()
    {
        int portPipe[2], controlPipe[2], reportPipe[2];
        if (pipe(portPipe) || pipe(controlPipe) || pipe(reportPipe))
            fail("no pipes");
        // This process creates no QCoreApplication of its own, which leaves the child free to
        // create one after the fork.
        m_pid = fork();
        if (m_pid < 0)
            fail("cannot fork");
        if (m_pid == 0) {
            // The child drops the ends it does not use. If it kept the write end of its own
            // control pipe, it would never see end of file when the parent goes away.
            close(portPipe[0]);
            close(controlPipe[1]);
            close(reportPipe[0]);
            serveInChild(portPipe[1], controlPipe[0], reportPipe[1]);
        }
        // Closing the parent's copies of the child's ends matters for the read below: if the child
        // exits before it writes a port, the read returns 0 instead of blocking forever.
        close(portPipe[1]);
        close(controlPipe[0]);
        close(reportPipe[1]);
        m_control = controlPipe[1];
        m_report = reportPipe[0];
        if (read(portPipe[0], &m_port, sizeof m_port) != sizeof m_port)
            fail("the server did not start");
        close(portPipe[0]);
    }
    ~ServerProcess()
    {
        const char quit = 'q';
        (void)!write(m_control, &quit, 1);
        int status = 0;
        // Waiting here reaps the child and keeps an old server from using CPU or memory while the
        // next run is measured.
        waitpid(m_pid, &status, 0);
        close(m_control);
        close(m_report);
    }

    [[nodiscard]] uint16_t port() const { return m_port; }

    struct Stats {
        // The fields are in the order in which serveInChild writes them on its line; both places
        // must change together.
        uint64_t relays = 0;
        uint64_t slowReaderDrops = 0;
        uint64_t connections = 0;
    };
    [[nodiscard]] Stats stats() const
    {
        const char ask = 's';
        if (write(m_control, &ask, 1) != 1)
            fail("the server is gone");
        std::string line;
        char c = 0;
        // Reads one byte at a time up to the newline, so nothing of a later answer is taken. The
        // call blocks until the server's event loop gets to the command.
        while (read(m_report, &c, 1) == 1 && c != '\n')
            line += c;
        Stats s;
        std::istringstream(line) >> s.relays >> s.slowReaderDrops >> s.connections;
        return s;
    }
    [[nodiscard]] double rssKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string key;
        // Walks the file token by token; the token after "VmRSS:" is the figure, in KiB. Without
        // such a token the result is 0.
        while (status >> key) {
            if (key == "VmRSS:") {
                double kib = 0;
                status >> kib;
                return kib;
            }
        }
        return 0;
    }
    [[nodiscard]] double cpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may hold spaces, so counting starts after the
        // last ')'. Skipping 2 characters passes the bracket and the space, which makes the state,
        // field 3 of the file, number 1 here; user time (field 14) is then number 12 and system
        // time (field 15) number 13.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12)
                utime = std::stod(field);
            if (i == 13)
                stime = std::stod(field);
        }
        // The kernel counts in clock ticks: at 100 ticks a second, 250 user and 50 system ticks
        // give 3.0 seconds. Differences are no finer than one tick.
        return (utime + stime) / double(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t m_pid = -1;
    int m_control = -1;
    int m_report = -1;
    uint16_t m_port = 0;
};

// ---- the load generator ----

struct Client {
    int fd = -1;
    std::string id;
    std::string room;
    // Indexes into Load's client vector, not pointers, because the vector may move its elements
    // when more rooms are added.
    std::vector<int> mates;
    bool active = false; // sends traffic
    bool heavy = false; // gets the extra stream
    bool slow = false; // stopped reading
    bool upgraded = false;
    bool joined = false;
    bool closed = false;
    // Bytes received but not yet parsed; an incomplete frame stays here until the rest arrives.
    std::string in;
    // Bytes queued but not yet taken by the kernel. flush sends what it can and the next writable
    // event continues.
    std::string out;
    // The three due times are absolute, on the nowUs clock; steady sets them before its loop.
    int64_t nextCandidateUs = 0;
    int64_t nextOfferUs = 0;
    int64_t nextHeavyUs = 0;
};

// Holds all clients and drives them from one thread. Nothing is sent or received unless poll or
// flush runs, so each waiting loop has to keep calling poll. The index of a client in m_clients is
// its identity, both in the epoll events and in the lists of roommates.
class Load {
public:
    explicit Load(uint16_t port) : m_port(port), m_epoll(epoll_create1(0))
    {
        if (m_epoll < 0)
            fail("no epoll");
    }
    ~Load()
    {
        for (Client& c : m_clients)
            if (c.fd >= 0)
                close(c.fd);
        close(m_epoll);
    }

    // Adds rooms of four and waits until every client joined.
    void addRooms(int rooms, const std::string& prefix, bool active, int heavyRooms)
    {
        // Offset of the new clients, so roommate indexes stay right when rooms already exist.
        // After 2000 idle clients, member 1 of active room 3 has index 2000 + 3 * 4 + 1 = 2013 and
        // the mates 2012, 2014 and 2015.
        const size_t first = m_clients.size();
        for (int r = 0; r < rooms; ++r) {
            for (int m = 0; m < kRoomSize; ++m) {
                Client c;
                c.room = prefix + std::to_string(r);
                c.id = c.room + "m" + std::to_string(m);
                c.active = active;
                // At most one heavy client per room, its last member, in the first heavyRooms
                // active rooms. The other three members are the senders of its extra stream.
                c.heavy = active && r < heavyRooms && m == kRoomSize - 1;
                for (int o = 0; o < kRoomSize; ++o)
                    if (o != m)
                        c.mates.push_back(int(first) + r * kRoomSize + o);
                m_clients.push_back(std::move(c));
            }
        }
        for (size_t begin = first; begin < m_clients.size(); begin += kConnectBatch) {
            const size_t end = std::min(m_clients.size(), begin + kConnectBatch);
            for (size_t i = begin; i < end; ++i)
                open(int(i));
            // Each batch gets its own 30 seconds. Polling meanwhile also serves the clients that
            // joined earlier, so their pings are still answered.
            const int64_t deadline = nowUs() + 30'000'000;
            while (!std::all_of(m_clients.begin() + long(begin), m_clients.begin() + long(end),
                                [](const Client& c) { return c.joined; })) {
                if (nowUs() > deadline)
                    fail("clients did not join in time");
                poll(10);
            }
        }
    }

    // The active clients send candidates as fast as they are delivered, with a fixed number in
    // flight so that neither side queues without end.
    void saturate(int seconds)
    {
        constexpr uint64_t kInFlight = 4000;
        const int64_t end = nowUs() + int64_t(seconds) * 1'000'000;
        std::mt19937 rng(7);
        while (nowUs() < end) {
            for (size_t i = 0; i < m_clients.size(); ++i) {
                Client& c = m_clients[i];
                if (!c.active || c.closed)
                    continue;
                // Two limits: the signals in flight over all clients, and the unsent bytes of this
                // one. A client adds at most one signal per pass, which spreads the load over the
                // senders.
                if (m_sent - m_delivered < kInFlight && c.out.size() < 2048)
                    queueSignal(c, m_clients[size_t(c.mates[rng() % c.mates.size()])].id, kCandidateBytes);
                flush(int(i));
            }
            poll(0);
        }
        // Waits up to 10 seconds for what is still in flight, so late deliveries do not run into
        // the steady phase. The caller reads its clock and counters after this, so the tail counts
        // in both time and relays.
        const int64_t deadline = nowUs() + 10'000'000;
        while (m_delivered < m_sent && nowUs() < deadline)
            poll(5);
    }

    // Steady traffic; the heavy receivers stop reading first when `slowHeavy`.
    void steady(int seconds, bool slowHeavy)
    {
        m_latenciesUs.clear();
        if (slowHeavy) {
            for (size_t i = 0; i < m_clients.size(); ++i) {
                Client& c = m_clients[i];
                if (!c.heavy)
                    continue;
                // Once nothing reads the socket, its kernel buffer fills and TCP stops the server
                // from sending more. The flag is needed besides the changed event mask, because
                // epoll reports hang-ups and errors whatever the mask says, and poll would
                // otherwise call receive for them.
                c.slow = true;
                epoll_event ev{};
                ev.events = EPOLLOUT | EPOLLET;
                ev.data.u32 = uint32_t(i);
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &ev);
            }
        }
        const int64_t start = nowUs();
        // The fixed seed gives the same start offsets in both runs of a pair, so they differ in
        // the readers and not in the timing of the traffic.
        std::mt19937 rng(11);
        for (Client& c : m_clients) {
            // The first sends are spread over a whole period; without this all clients would send
            // at the same moment and the latency would show that burst.
            c.nextCandidateUs = start + int64_t(rng() % kCandidateEveryUs);
            c.nextOfferUs = start + int64_t(rng() % kOfferEveryUs);
            c.nextHeavyUs = start + int64_t(rng() % kHeavyEveryUs);
        }
        m_measuring = true;
        const int64_t end = start + int64_t(seconds) * 1'000'000;
        for (int64_t now = nowUs(); now < end; now = nowUs()) {
            for (size_t i = 0; i < m_clients.size(); ++i) {
                Client& c = m_clients[i];
                // The heavy receivers only receive, in both runs, so the traffic is the same.
                if (!c.active || c.heavy || c.closed)
                    continue;
                if (now >= c.nextCandidateUs) {
                    for (int mate : c.mates)
                        queueSignal(c, m_clients[size_t(mate)].id, kCandidateBytes);
                    // Adds the period to the due time, not to now, so a late pass does not lower
                    // the rate: due at 4.000 s and served at 4.003 s, the next is due at 8.000 s.
                    c.nextCandidateUs += kCandidateEveryUs;
                }
                if (now >= c.nextOfferUs) {
                    for (int mate : c.mates)
                        queueSignal(c, m_clients[size_t(mate)].id, kOfferBytes);
                    c.nextOfferUs += kOfferEveryUs;
                }
                // The timer runs for senders without a heavy roommate too, but queues nothing for
                // them. A heavy receiver gets 3 offers of 16 KiB every 2 s, about 24 KiB a second.
                if (now >= c.nextHeavyUs) {
                    for (int mate : c.mates)
                        if (m_clients[size_t(mate)].heavy)
                            queueSignal(c, m_clients[size_t(mate)].id, kHeavyBytes);
                    c.nextHeavyUs += kHeavyEveryUs;
                }
                flush(int(i));
            }
            poll(1);
        }
        // Still measuring during this second, so signals sent just before the end are counted when
        // they arrive.
        drain(1000);
        m_measuring = false;
    }

    // Not const, because percentileMs reorders the values in place.
    [[nodiscard]] std::vector<int64_t>& latencies() { return m_latenciesUs; }
    // Clients the server dropped, as their roommates heard it.
    [[nodiscard]] int droppedCount(bool heavy) const
    {
        // Relies on what reading roommates were told, not on this side's sockets, since a client
        // that stopped reading does not notice its own end. Idle clients are not heavy, so they
        // count among the others.
        return int(std::count_if(m_clients.begin(), m_clients.end(),
                                 [&](const Client& c) { return c.heavy == heavy && m_left.count(c.id); }));
    }

private:
    void open(int index)
    {
        Client& c = m_clients[size_t(index)];
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c.fd < 0)
            fail(std::string("socket: ") + std::strerror(errno));
        const int one = 1;
        // Without this, small frames could be held back until earlier data is acknowledged, and
        // that wait would show up as relay latency.
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 && errno != EINPROGRESS)
            fail(std::string("connect: ") + std::strerror(errno));
        // Edge-triggered: a writable socket is reported once, not on every wait.
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
        ev.data.u32 = uint32_t(index);
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &ev);
        // Queued while the connection may still be in progress; the first writable event sends it
        // through flush.
        c.out = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    }

    // A client frame: masked, with a zero key that leaves the payload as it is.
    static void frame(std::string& out, int opcode, const std::string& payload)
    {
        // The high bit marks a final fragment, so each message is one whole frame.
        out += char(0x80 | opcode);
        if (payload.size() < 126) {
            // The high bit of the length byte says the frame is masked. Lengths from 126 on need
            // an extended form: 300 is written as 0xFE, 0x01, 0x2C.
            out += char(0x80 | payload.size());
        } else if (payload.size() < 65536) {
            out += char(0x80 | 126);
            out += char(payload.size() >> 8);
            out += char(payload.size() & 0xff);
        } else {
            out += char(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                out += char((uint64_t(payload.size()) >> shift) & 0xff);
        }
        out.append(4, '\0');
        out += payload;
    }

    // Only appends to the client's buffer; the caller has to flush. The stamp is taken here, so
    // time spent waiting in that buffer is part of the measured latency.
    void queueSignal(Client& c, const std::string& to, size_t padding)
    {
        ++m_sent;
        frame(c.out, 1,
              R"({"type":"signal","to":")" + to + R"(","data":{"t":)" + std::to_string(nowUs()) + R"(,"x":")"
                  + std::string(padding, 'x') + "\"}}");
    }

    void flush(int index)
    {
        Client& c = m_clients[size_t(index)];
        while (!c.out.empty() && !c.closed) {
            const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                // A full send buffer or an unfinished connection leaves the bytes queued for the
                // next writable event. Other errors mean the connection is gone.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                    lose(c);
                return;
            }
            // send may take only part of the buffer; the rest stays at the front and keeps the
            // frames in order.
            c.out.erase(0, size_t(n));
        }
    }

    void lose(Client& c)
    {
        // flush and receive can both find the same broken connection within one poll, so a second
        // call must do nothing.
        if (c.closed)
            return;
        c.closed = true;
        // The descriptor is only taken out of epoll; the destructor closes it, so its number
        // cannot be reused by another client meanwhile.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    }

    // Waits at most timeoutMs and handles up to 256 events; sockets left over stay ready for the
    // next call.
    void poll(int timeoutMs)
    {
        epoll_event events[256];
        const int n = epoll_wait(m_epoll, events, 256, timeoutMs);
        for (int e = 0; e < n; ++e) {
            const int index = int(events[e].data.u32);
            Client& c = m_clients[size_t(index)];
            if (events[e].events & EPOLLOUT)
                flush(index);
            // Hang-ups and errors go to receive as well, where recv returns 0 or fails and the
            // client is marked closed.
            if ((events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !c.slow)
                receive(index);
        }
    }

    void drain(int ms)
    {
        const int64_t end = nowUs() + int64_t(ms) * 1000;
        while (nowUs() < end)
            poll(5);
    }

    void receive(int index)
    {
        Client& c = m_clients[size_t(index)];
        char buffer[65536];
        // Reads until the socket is empty. With edge-triggered events, bytes left behind would not
        // be reported again until new ones arrive.
        for (;;) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                lose(c);
                return;
            }
            if (n < 0)
                break;
            c.in.append(buffer, size_t(n));
        }
        if (!c.upgraded) {
            // The response can arrive in pieces, so parsing waits for the blank line. Bytes after
            // it are already frames and are handled further down in the same call.
            const size_t end = c.in.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            if (c.in.compare(0, 12, "HTTP/1.1 101") != 0)
                fail("upgrade refused: " + c.in.substr(0, c.in.find('\r')));
            c.upgraded = true;
            c.in.erase(0, end + 4);
            frame(c.out, 1,
                  R"({"type":"join","room":")" + c.room + R"(","peerId":")" + c.id
                      + R"(","name":"B","secret":"bench-secret-)" + c.id + "\"}");
            flush(index);
        }
        // One arrival time for all messages of this call, taken before parsing, so the parsing
        // time of earlier messages is not added to later ones.
        const int64_t now = nowUs();
        size_t at = 0;
        while (c.in.size() - at >= 2) {
            const int opcode = c.in[at] & 0x0f;
            // Strips the mask bit. Frames from a server are not masked, so the payload starts
            // right after the header.
            uint64_t length = uint8_t(c.in[at + 1]) & 0x7f;
            size_t header = 2;
            if (length == 126) {
                if (c.in.size() - at < 4)
                    break;
                length = (uint64_t(uint8_t(c.in[at + 2])) << 8) | uint8_t(c.in[at + 3]);
                header = 4;
            } else if (length == 127) {
                if (c.in.size() - at < 10)
                    break;
                length = 0;
                for (size_t i = 2; i < 10; ++i)
                    length = (length << 8) | uint8_t(c.in[at + i]);
                header = 10;
            }
            // The frame is not complete yet: it stays in the buffer from `at` on and is parsed
            // again from its header next time.
            if (c.in.size() - at < header + length)
                break;
            // Points into c.in, which stays unchanged until the erase after the loop; message and
            // frame do not touch it.
            const char* payload = c.in.data() + at + header;
            if (opcode == 1)
                message(c, std::string_view(payload, size_t(length)), now);
            else if (opcode == 9) // answer the server's ping
                frame(c.out, 10, std::string(payload, size_t(length)));
            at += header + size_t(length);
        }
        // One erase for all parsed frames, so the remaining bytes move once and not once per
        // frame.
        c.in.erase(0, at);
        // Sends the pongs queued in the loop.
        flush(index);
    }

    void message(Client& c, std::string_view text, int64_t now)
    {
        // Types are found by text search without parsing the JSON, so the server has to write
        // these fields without spaces, exactly as spelled here.
        if (text.find(R"("type":"joined")") != std::string_view::npos) {
            c.joined = true;
            return;
        }
        if (text.find(R"("type":"peer-left")") != std::string_view::npos) {
            const size_t at = text.find(R"("peerId":")");
            if (at != std::string_view::npos) {
                // 10 is the length of the searched text with its opening quote; the id runs from
                // there to the next quote, for example A3m3.
                const size_t begin = at + 10;
                m_left.insert(std::string(text.substr(begin, text.find('"', begin) - begin)));
            }
            return;
        }
        if (text.find(R"("type":"signal")") == std::string_view::npos)
            return;
        // Counted before the checks below, because saturate needs every delivery for its window,
        // including those to heavy receivers and those outside the measurement.
        ++m_delivered;
        if (!m_measuring || c.heavy)
            return;
        const size_t t = text.find(R"("t":)");
        // The number starts 4 characters in and strtoll stops at the comma after it. A stamp of
        // 5000000 read at 5002300 gives 2300 microseconds.
        if (t != std::string_view::npos)
            m_latenciesUs.push_back(now - std::strtoll(text.data() + t + 4, nullptr, 10));
    }

    uint16_t m_port;
    int m_epoll;
    // Grows only in addRooms and never shrinks, so indexes held elsewhere stay valid.
    std::vector<Client> m_clients;
    uint64_t m_sent = 0;
    uint64_t m_delivered = 0;
    bool m_measuring = false;
    std::vector<int64_t> m_latenciesUs;
    std::unordered_set<std::string> m_left; // peer ids whose roommates heard "peer-left"
};

double percentileMs(std::vector<int64_t>& values, double p)
{
    if (values.empty())
        return 0;
    // Position p * n rounded down and kept inside the vector: 5 values with p = 0.90 give 4.5, so
    // index 4, the largest. nth_element puts that value in place without a full sort, and later
    // calls work on the reordered vector just as well.
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return double(values[k]) / 1000.0;
}

// Counts are doubles too, so that the table in main can take any field through one
// pointer-to-member type.
struct RunResult {
    double idleKiBPerConnection = 0;
    double activeKiBPerConnection = 0;
    double relaysPerSecond = 0;
    double relaysPerCpuSecond = 0;
    double p50 = 0, p90 = 0, p99 = 0;
    double samples = 0;
    double slowReaderDrops = 0;
    double heavyDropped = 0;
    double othersDropped = 0;
    double rssAfterMiB = 0;
};

// One full run against a fresh server. Memory is read between the joining steps, so each
// difference belongs to the clients just added; the steady phase comes last because it may leave
// clients dropped.
RunResult run(const Options& o, bool slowReaders)
{
    ServerProcess server;
    // Declared after the server on purpose of order: the fork happens before any client socket
    // exists, so the child inherits none, and at the end the sockets close before the server is
    // told to quit.
    Load load(server.port());
    usleep(200'000);
    RunResult r;
    const double rss0 = server.rssKiB();
    load.addRooms(o.idle / kRoomSize, "I", false, 0);
    usleep(500'000);
    const double rss1 = server.rssKiB();
    load.addRooms(o.activeRooms, "A", true, o.heavy);
    usleep(500'000);
    const double rss2 = server.rssKiB();
    r.idleKiBPerConnection = (rss1 - rss0) / double(o.idle);
    r.activeKiBPerConnection = (rss2 - rss1) / double(o.activeRooms * kRoomSize);

    if (!slowReaders) {
        const double cpu0 = server.cpuSeconds();
        // Relays and CPU time are taken as differences around the saturation, which leaves out the
        // work of the joins.
        const uint64_t relays0 = server.stats().relays;
        const int64_t t0 = nowUs();
        load.saturate(o.saturateSeconds);
        const double seconds = double(nowUs() - t0) / 1e6;
        const double cpu = server.cpuSeconds() - cpu0;
        const uint64_t relays = server.stats().relays - relays0;
        r.relaysPerSecond = double(relays) / seconds;
        r.relaysPerCpuSecond = cpu > 0 ? double(relays) / cpu : 0;
    }

    load.steady(o.steadySeconds, slowReaders);
    auto& lat = load.latencies();
    r.samples = double(lat.size());
    r.p50 = percentileMs(lat, 0.50);
    r.p90 = percentileMs(lat, 0.90);
    r.p99 = percentileMs(lat, 0.99);
    r.slowReaderDrops = double(server.stats().slowReaderDrops);
    r.heavyDropped = load.droppedCount(true);
    r.othersDropped = load.droppedCount(false);
    r.rssAfterMiB = server.rssKiB() / 1024;
    return r;
}

// Must run before the first fork, since the child inherits the limit and holds a descriptor per
// connection just as this process does.
void raiseDescriptorLimit(int needed)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("descriptor limit: soft %llu, hard %llu; this run needs about %d per process\n",
                (unsigned long long)limit.rlim_cur, (unsigned long long)limit.rlim_max, needed);
    if (limit.rlim_cur < rlim_t(needed)) {
        // Asks for twice the need, up to the hard limit. A need of 4256 raises a soft limit of
        // 1024 to 8512; with a hard limit of 4096 it gets only 4096 and the run stops.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(needed) * 2);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < rlim_t(needed))
            fail("the hard descriptor limit is too low for this run; lower --idle or --rooms");
        std::printf("raised the soft limit to %llu\n", (unsigned long long)limit.rlim_cur);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--idle")
            o.idle = value;
        else if (option == "--rooms")
            o.activeRooms = value;
        else if (option == "--slow")
            o.heavy = value;
        else if (option == "--seconds")
            o.steadySeconds = value;
        else if (option == "--repeat")
            o.repeat = std::max(1, value);
        else
            fail("usage: bench_server [--idle N] [--rooms N] [--slow N] [--seconds S] [--repeat N]");
    }
    // There is one heavy receiver per active room at most, so a larger number could not be met and
    // would be printed wrongly.
    o.heavy = std::min(o.heavy, o.activeRooms);
    const int connections = o.idle + o.activeRooms * kRoomSize;
    raiseDescriptorLimit(connections + 256);
    // Writing to the pipe of a server that died then returns an error, which stats reports,
    // instead of killing this process.
    signal(SIGPIPE, SIG_IGN);

    std::printf("server on loopback: %d idle WebSockets in rooms of 4, %d active rooms of 4 (%d connections); "
                "steady phase %d s, %d heavy receivers\n",
                o.idle, o.activeRooms, connections, o.steadySeconds, o.heavy);
    std::fflush(stdout);
    const auto loadAverage = [] {
        std::ifstream in("/proc/loadavg");
        std::string one;
        in >> one;
        return one;
    };
    const std::string loadBefore = loadAverage();
    std::vector<RunResult> bases, slows;
    for (int i = 0; i < o.repeat; ++i) {
        bases.push_back(run(o, false));
        slows.push_back(run(o, true));
        std::printf("pair %d: latency p50 %.2f / %.2f ms, p99 %.2f / %.2f ms (all read / slow heavy)\n", i + 1,
                    bases.back().p50, slows.back().p50, bases.back().p99, slows.back().p99);
        std::fflush(stdout);
    }
    std::printf("machine load average (1 min): %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());

    // Medians over the pairs; a ratio is the median of the pairs' own ratios.
    const auto median = [](std::vector<double> v) {
        // Averages the two middle values, which are the same element for an odd count: 1, 2, 3, 10
        // gives 2.5.
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    const auto row = [&](const char* name, double RunResult::*field, bool ratio) {
        std::vector<double> a, b, r;
        for (size_t i = 0; i < bases.size(); ++i) {
            a.push_back(bases[i].*field);
            b.push_back(slows[i].*field);
            // A zero base gives ratio 0 instead of a division by zero. Pairs of 1 and 3, 2 and 2,
            // 10 and 11 print the medians 2 and 3 but the ratio 1.10, not 1.50.
            r.push_back(a.back() > 0 ? b.back() / a.back() : 0);
        }
        if (ratio)
            std::printf("%-44s %12.2f %12.2f %8.2f\n", name, median(a), median(b), median(r));
        else
            std::printf("%-44s %12.2f %12.2f\n", name, median(a), median(b));
    };
    std::printf("\n%-44s %12s %12s %8s\n", "", "all read", "slow heavy", "ratio");
    row("server KiB per idle connection", &RunResult::idleKiBPerConnection, false);
    row("server KiB per active connection", &RunResult::activeKiBPerConnection, false);
    row("relay latency p50 (ms), others", &RunResult::p50, true);
    row("relay latency p90 (ms), others", &RunResult::p90, true);
    row("relay latency p99 (ms), others", &RunResult::p99, true);
    row("latency samples", &RunResult::samples, true);
    row("server RSS after the steady phase (MiB)", &RunResult::rssAfterMiB, true);
    row("heavy receivers dropped by the server", &RunResult::heavyDropped, false);
    row("  of them for a full queue", &RunResult::slowReaderDrops, false);
    row("other clients dropped", &RunResult::othersDropped, false);
    std::vector<double> rate, perCpu;
    // Only the all-read runs saturate the server; in the others these two fields stay 0 and would
    // pull the medians down.
    for (const RunResult& b : bases) {
        rate.push_back(b.relaysPerSecond);
        perCpu.push_back(b.relaysPerCpuSecond);
    }
    std::printf("\nsaturated relaying (all-read runs, %d s): %.0f relays/s, %.0f relays per server CPU second\n",
                o.saturateSeconds, median(rate), median(perCpu));
    return 0;
}
