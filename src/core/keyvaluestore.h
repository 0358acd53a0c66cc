#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace hl {

// A store of text values under text keys. Reads of a missing key, or of a store that cannot be
// read, give nothing; a write the store refuses reports false and changes nothing.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    [[nodiscard]] virtual std::optional<QString> read(const QString& key) const = 0;
    virtual bool write(const QString& key, const QString& text) = 0;
    virtual void remove(const QString& key) = 0;
    // For a store other programs share: writes what this program changed through to it and takes
    // in what they changed since. Reads and writes may otherwise see and keep a cached copy.
    virtual void sync() { }
};

// The local store shared by every window of the program, kept on disk by QSettings. QSettings
// keeps a copy of the file per program and writes changes out later; sync() meets the other
// programs on the file at once.
class SettingsKeyValueStore final : public KeyValueStore {
public:
    // Uses the application's organisation and name unless a file is given.
    explicit SettingsKeyValueStore(const QString& fileName = {});
    ~SettingsKeyValueStore() override;
    [[nodiscard]] std::optional<QString> read(const QString& key) const override;
    bool write(const QString& key, const QString& text) override;
    void remove(const QString& key) override;
    void sync() override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// An in-memory store: the per-window store of the program, and the local store in tests, where it
// can also act as unreadable or full.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    [[nodiscard]] std::optional<QString> read(const QString& key) const override;
    bool write(const QString& key, const QString& text) override;
    void remove(const QString& key) override;

    void setReadable(bool readable) { m_readable = readable; }
    void setWritable(bool writable) { m_writable = writable; }
    [[nodiscard]] int size() const { return int(m_values.size()); }

private:
    std::map<QString, QString> m_values;
    bool m_readable = true;
    bool m_writable = true;
};

} // namespace hl
