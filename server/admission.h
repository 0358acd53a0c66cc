#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <memory>
#include <unordered_map>

namespace hl::server {

// Counts the open connections, in all and per client, against their caps. A client is an IPv4
// address or an IPv6 /64 prefix (what one IPv6 host usually gets to choose from).
class Admission {
public:
    struct Caps {
        int total = 4096;
        int perClient = 64;
    };
    enum class Verdict { Admitted, TooMany, TooManyFromClient };

    explicit Admission(Caps caps) : m_caps(caps) { }

    // Counts the connection when it fits under both caps.
    [[nodiscard]] Verdict admit(const QHostAddress& address);
    // Uncounts a connection that admit() counted.
    void release(const QHostAddress& address);

    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] int fromClient(const QHostAddress& address) const;
    [[nodiscard]] const Caps& caps() const { return m_caps; }

private:
    [[nodiscard]] static QByteArray clientKey(const QHostAddress& address);

    Caps m_caps;
    int m_total = 0;
    std::unordered_map<QByteArray, int> m_perClient;
};

// Uncounts an admitted connection when the socket it is a child of is destroyed, whoever
// destroys it and whatever else was disconnected from the socket before.
class AdmissionTicket final : public QObject {
public:
    AdmissionTicket(std::weak_ptr<Admission> admission, QHostAddress address, QObject* socket)
        : QObject(socket), m_admission(std::move(admission)), m_address(std::move(address))
    {
    }
    ~AdmissionTicket() override
    {
        if (const auto admission = m_admission.lock())
            admission->release(m_address);
    }

private:
    std::weak_ptr<Admission> m_admission;
    QHostAddress m_address;
};

} // namespace hl::server
