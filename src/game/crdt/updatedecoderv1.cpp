/*
 * Reads an update in one forward pass and checks it on the way. The table of replicas comes before
 * the runs and maps because these name replicas by index into it. Keys and values are not copied
 * but noted as offsets and sizes, so the result is of use only together with the bytes it was read
 * from. A step that fails leaves its error in the reader and returns false up to run, which
 * reports it, and decode then empties the result.
 */
#include "game/crdt/updatedecoderv1.h"

#include "game/crdt/bytereader.h"
#include "game/crdt/jsondecoderv1.h"
#include "game/crdt/updateencoderv1.h"

namespace hl::game::crdt {

namespace {

// Serves for one update: the reader moves only forward and the client table is filled once. It
// keeps references to the bytes and the result, so both must outlive it.
class Decoder {
public:
    Decoder(const QByteArray& bytes, DecodedUpdate& out) : m_bytes(bytes), m_in(bytes), m_out(out) { }

    UpdateError run()
    {
        quint8 version;
        if (!m_in.readByte(version))
            return m_in.error();
        if (version != UpdateEncoderV1::kVersion)
            return UpdateError::UnsupportedVersion;
        // The calls stop at the first failure, so the error in the reader is the one that ended
        // the pass.
        if (!clients() || !runs() || !maps())
            return m_in.error();
        if (!m_in.atEnd())
            return UpdateError::TrailingBytes;
        return UpdateError::None;
    }

private:
    bool clients()
    {
        quint64 count;
        // An id takes four bytes, so a count that the remaining bytes cannot hold is refused
        // before space is reserved.
        if (!m_in.readCount(count, 4))
            return false;
        m_clients.reserve(count);
        for (quint64 i = 0; i < count; ++i) {
            quint32 client;
            if (!m_in.readFixed32(client))
                return false;
            // Strict order also excludes repeats, so a replica has just one index in the table.
            if (!m_clients.empty() && client <= m_clients.back())
                return m_in.fail(UpdateError::Unordered);
            m_clients.push_back(client);
        }
        return true;
    }

    // Reads an index and turns it into the replica's id. An index equal to the table's size is
    // already out of range, so an empty table admits none.
    bool client(quint32& out)
    {
        quint64 index;
        if (!m_in.readVarUint(index))
            return false;
        if (index >= m_clients.size())
            return m_in.fail(UpdateError::BadReference);
        out = m_clients[index];
        return true;
    }

    bool text(QString& out)
    {
        const char* data;
        qsizetype size;
        if (!m_in.readString(data, size))
            return false;
        out = QString::fromUtf8(data, size);
        return true;
    }

    bool runs()
    {
        quint64 count;
        // A run is at least client, clock, length, origin and one value.
        if (!m_in.readCount(count, 5))
            return false;
        m_out.runs.reserve(count);
        for (quint64 r = 0; r < count; ++r) {
            DecodedUpdate::Run run;
            quint64 clock, length, origin;
            if (!client(run.first.client) || !m_in.readVarUint(clock) || !m_in.readCount(length, 1)
                || !m_in.readVarUint(origin))
                return false;
            if (length == 0 || clock + length - 1 > 0xffffffffull)
                return m_in.fail(UpdateError::BadSize);
            run.first.clock = quint32(clock);
            run.length = quint32(length);
            if (origin == UpdateEncoderV1::kOriginNone) {
                if (!text(run.list))
                    return false;
            } else if (origin == UpdateEncoderV1::kOriginPrevious) {
                // Clock 0 has no item before it, and clock - 1 would wrap around.
                if (clock == 0)
                    return m_in.fail(UpdateError::BadReference);
                run.hasOrigin = true;
                run.origin = {run.first.client, quint32(clock - 1)};
            } else {
                // 0 and 1 were handled above, so the subtraction cannot wrap. An origin of 3 means
                // index 1 in the table, with the clock following as a number of its own.
                const quint64 index = origin - UpdateEncoderV1::kOriginClient;
                quint64 originClock;
                if (index >= m_clients.size())
                    return m_in.fail(UpdateError::BadReference);
                if (!m_in.readVarUint(originClock))
                    return false;
                if (originClock > 0xffffffffull)
                    return m_in.fail(UpdateError::BadNumber);
                run.hasOrigin = true;
                run.origin = {m_clients[index], quint32(originClock)};
                // An item can only follow an earlier item of its own replica.
                if (run.origin.client == run.first.client && run.origin.clock >= run.first.clock)
                    return m_in.fail(UpdateError::BadReference);
            }
            // The values of all runs share one vector, and a run finds its own by start and
            // length: after a first run of 2 values, the second run's firstValue is 2.
            run.firstValue = qsizetype(m_out.values.size());
            for (quint64 i = 0; i < length; ++i) {
                const qsizetype start = m_in.position();
                // skip checks the value and moves the reader past it, so the difference between
                // the two positions is the value's size.
                if (!JsonDecoderV1::skip(m_in))
                    return false;
                m_out.values.push_back({start, m_in.position() - start});
            }
            m_out.runs.push_back(std::move(run));
        }
        return true;
    }

    // Takes a Lamport time already read and reads the client after it. The caller reads the time
    // itself because a 0 there means that the map was never cleared and that no client follows.
    bool stamp(quint64 lamport, Stamp& out)
    {
        if (lamport == 0 || lamport > kMaxLamport)
            return m_in.fail(UpdateError::BadNumber);
        out.lamport = lamport;
        return client(out.client);
    }

    bool maps()
    {
        quint64 count;
        // A map is at least its name length, clear and entry count.
        if (!m_in.readCount(count, 3))
            return false;
        m_out.maps.reserve(count);
        // Declared outside the loop so that each name is compared with the one before it. `key`
        // below is declared inside, so the order of keys starts afresh with each map.
        ByteReader::StringRef name;
        for (quint64 m = 0; m < count; ++m) {
            DecodedUpdate::Map map;
            if (!m_in.readStringAfter(name, UpdateError::Unordered))
                return false;
            map.name = QString::fromUtf8(name.data, name.size);
            quint64 cleared;
            if (!m_in.readVarUint(cleared))
                return false;
            if (cleared != 0 && !stamp(cleared, map.cleared))
                return false;
            quint64 entries;
            // An entry is at least its key length, client and stamp.
            if (!m_in.readCount(entries, 3))
                return false;
            // Entries of all maps share one vector too; the start and count mark this map's part
            // of it.
            map.firstEntry = qsizetype(m_out.entries.size());
            map.entryCount = qsizetype(entries);
            m_out.entries.reserve(m_out.entries.size() + entries);
            ByteReader::StringRef key;
            for (quint64 e = 0; e < entries; ++e) {
                DecodedUpdate::Entry entry;
                if (!m_in.readStringAfter(key, UpdateError::Unordered))
                    return false;
                // The reader's pointer leads into m_bytes, so subtracting the start of the bytes
                // gives an offset that does not depend on where they lie in memory.
                entry.key = {key.data - m_bytes.constData(), key.size};
                quint64 stampWord;
                if (!client(entry.stamp.client) || !m_in.readVarUint(stampWord))
                    return false;
                // The lowest bit marks a deletion and the rest is the Lamport time: 14 is a value
                // written at time 7, 15 a deletion at time 7.
                entry.stamp.lamport = stampWord >> 1;
                entry.deleted = stampWord & 1;
                if (entry.stamp.lamport == 0 || entry.stamp.lamport > kMaxLamport)
                    return m_in.fail(UpdateError::BadNumber);
                // A deletion has no value bytes, so its span keeps offset 0 and size 0, and the
                // next entry follows at once.
                if (!entry.deleted) {
                    const qsizetype start = m_in.position();
                    if (!JsonDecoderV1::skip(m_in))
                        return false;
                    entry.value = {start, m_in.position() - start};
                }
                m_out.entries.push_back(entry);
            }
            m_out.maps.push_back(std::move(map));
        }
        return true;
    }

    const QByteArray& m_bytes;
    ByteReader m_in;
    DecodedUpdate& m_out;
    std::vector<quint32> m_clients;
};

} // namespace

UpdateError UpdateDecoderV1::decode(const QByteArray& bytes, DecodedUpdate& out)
{
    // Emptied first because the pass appends and takes its start indexes from the current sizes;
    // leftovers from an earlier update would become part of this one.
    out = {};
    const UpdateError error = Decoder(bytes, out).run();
    if (error != UpdateError::None)
        out = {};
    return error;
}

} // namespace hl::game::crdt
