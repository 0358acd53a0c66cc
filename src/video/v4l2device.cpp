/*
 * Opens a video device node and reads, describes and changes its controls through V4L2 ioctls. An
 * object exists only after its descriptor has been opened, and the destructor closes that
 * descriptor, so the calls in between can use m_fd without checking it. A failed request comes
 * back as an empty optional or false.
 */
#include "video/v4l2device.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hl::video {

namespace {

int retryingIoctl(int fd, unsigned long request, void* arg)
{
    // A signal can interrupt an ioctl before it finishes; EINTR then means "ask again", not that
    // the device refused.
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result == -1 && errno == EINTR);
    return result;
}

} // namespace

std::unique_ptr<V4l2DeviceFile> V4l2DeviceFile::open(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<V4l2DeviceFile>(new V4l2DeviceFile(fd));
}

V4l2DeviceFile::~V4l2DeviceFile()
{
    ::close(m_fd);
}

std::optional<V4l2Device::Control> V4l2DeviceFile::query(uint32_t id)
{
    // Zeroed first, because the kernel struct has reserved fields.
    v4l2_queryctrl q{};
    q.id = id;
    if (retryingIoctl(m_fd, VIDIOC_QUERYCTRL, &q) != 0)
        return std::nullopt;
    Control control;
    switch (q.type) {
    case V4L2_CTRL_TYPE_INTEGER:
        control.type = Type::Integer;
        break;
    case V4L2_CTRL_TYPE_BOOLEAN:
        control.type = Type::Boolean;
        break;
    case V4L2_CTRL_TYPE_MENU:
        control.type = Type::Menu;
        break;
    // Buttons, strings and 64-bit integers, for example, end up here.
    default:
        control.type = Type::Other;
        break;
    }
    control.min = q.minimum;
    control.max = q.maximum;
    control.step = q.step;
    control.disabled = (q.flags & V4L2_CTRL_FLAG_DISABLED) != 0;
    return control;
}

// Menus may have gaps between min and max, so each index has to be asked for.
bool V4l2DeviceFile::hasMenuItem(uint32_t id, int32_t index)
{
    v4l2_querymenu m{};
    m.id = id;
    m.index = uint32_t(index);
    return retryingIoctl(m_fd, VIDIOC_QUERYMENU, &m) == 0;
}

std::optional<int32_t> V4l2DeviceFile::get(uint32_t id)
{
    v4l2_control c{};
    c.id = id;
    if (retryingIoctl(m_fd, VIDIOC_G_CTRL, &c) != 0)
        return std::nullopt;
    return c.value;
}

bool V4l2DeviceFile::set(uint32_t id, int32_t value)
{
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return retryingIoctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
}

} // namespace hl::video
