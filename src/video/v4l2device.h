#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hl::video {

// The V4L2 control calls the picture controls need, so they can run against a fake camera in
// tests. Ids are V4L2 control ids (V4L2_CID_*).
class V4l2Device {
public:
    enum class Type { Integer, Boolean, Menu, Other };
    struct Control {
        Type type = Type::Other;
        int32_t min = 0;
        int32_t max = 0;
        int32_t step = 0;
        bool disabled = false;
    };

    virtual ~V4l2Device() = default;
    // VIDIOC_QUERYCTRL: nothing when the device has no such control.
    [[nodiscard]] virtual std::optional<Control> query(uint32_t id) = 0;
    // VIDIOC_QUERYMENU: whether the menu control has an entry at that index.
    [[nodiscard]] virtual bool hasMenuItem(uint32_t id, int32_t index) = 0;
    // VIDIOC_G_CTRL and VIDIOC_S_CTRL.
    [[nodiscard]] virtual std::optional<int32_t> get(uint32_t id) = 0;
    virtual bool set(uint32_t id, int32_t value) = 0;
};

// A V4L2 device node (/dev/videoN), opened for its controls only: the picture keeps flowing
// through Qt Multimedia, which holds the same node open for streaming.
class V4l2DeviceFile final : public V4l2Device {
public:
    // Nothing when the node cannot be opened.
    [[nodiscard]] static std::unique_ptr<V4l2DeviceFile> open(const QString& path);
    ~V4l2DeviceFile() override;

    [[nodiscard]] std::optional<Control> query(uint32_t id) override;
    [[nodiscard]] bool hasMenuItem(uint32_t id, int32_t index) override;
    [[nodiscard]] std::optional<int32_t> get(uint32_t id) override;
    bool set(uint32_t id, int32_t value) override;

private:
    explicit V4l2DeviceFile(int fd) : m_fd(fd) { }
    int m_fd;
};

} // namespace hl::video
