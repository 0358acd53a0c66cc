/*
 * Presents the open camera's picture controls to QML and turns the player's actions into tuning
 * patches. Data runs in a circle: an action hands a patch to the session's picture controller, and
 * the controller's events lead back to refresh, which rebuilds the slider rows and emits
 * `changed`. The getters read the controller anew on each call, so the slider rows are the only
 * picture state held here. Without a session the getters fall back to defaults and the actions do
 * nothing.
 */
#include "video/picturesectionmodel.h"

#include "video/mediasession.h"

namespace hl::video {

int PictureSliderList::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_sliders.size());
}

QVariant PictureSliderList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_sliders.size()))
        return {};
    const Slider& s = m_sliders[size_t(index.row())];
    switch (role) {
    case NameRole:
        return s.name;
    case LabelRole:
        return picture::controlLabel(s.name);
    case MinimumRole:
        return s.range.min;
    case MaximumRole:
        return s.range.max;
    case StepRole:
        return s.range.step;
    case ValueRole:
        return s.value;
    case ValueTextRole:
        return picture::valueText(s.value, s.range.step);
    default:
        return {};
    }
}

QHash<int, QByteArray> PictureSliderList::roleNames() const
{
    return {{NameRole, "name"}, {LabelRole, "label"}, {MinimumRole, "minimum"}, {MaximumRole, "maximum"},
            {StepRole, "step"}, {ValueRole, "value"}, {ValueTextRole, "valueText"}};
}

// Takes the complete new list and picks the gentlest way to show it. Values alone are changed in
// place; a different set of names or ranges resets the model, as when manual exposure replaces the
// compensation slider with the exposure time.
void PictureSliderList::update(std::vector<Slider> sliders)
{
    // The sizes are compared first because std::equal, given only a start for the second list,
    // would read past its end if that list were shorter.
    const bool sameRows = sliders.size() == m_sliders.size()
        && std::equal(sliders.begin(), sliders.end(), m_sliders.begin(),
                      [](const Slider& a, const Slider& b) { return a.name == b.name && a.range == b.range; });
    if (!sameRows) {
        beginResetModel();
        m_sliders = std::move(sliders);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < sliders.size(); ++i) {
        if (sliders[i].value == m_sliders[i].value)
            continue;
        m_sliders[i].value = sliders[i].value;
        const QModelIndex at = index(int(i));
        // The text is derived from the value, so both roles have to be announced together.
        Q_EMIT dataChanged(at, at, {ValueRole, ValueTextRole});
    }
}

PictureSectionModel::PictureSectionModel(QObject* parent) : QObject(parent) { }

PictureSectionModel::~PictureSectionModel() = default;

void PictureSectionModel::setSession(MediaSession* session)
{
    if (session == m_session)
        return;
    // The old session's subscriptions go before the pointer changes, so its events no longer
    // refresh a model that shows another session.
    m_subscriptions.clear();
    m_session = session;
    if (session) {
        MediaController& c = session->controller();
        // Tracks are watched as well because `shown` depends on the session's final video, which
        // can change while controls and tuning stay the same.
        for (Event<>* event : {&c.picture().controlsChanged, &c.picture().tuningChanged, &c.tracksChanged})
            m_subscriptions += event->on([this] { refresh(); });
    }
    Q_EMIT sessionChanged();
    refresh();
}

// The pointer leads into the controller's own optional. Fetch it anew for each use and do not keep
// it, since a change of source can replace or empty what it points to.
const picture::Capabilities* PictureSectionModel::caps() const
{
    if (!m_session || !m_session->controller().picture().controls())
        return nullptr;
    return &*m_session->controller().picture().controls();
}

QJsonObject PictureSectionModel::tuning() const
{
    return m_session ? m_session->controller().picture().tuning() : QJsonObject();
}

bool PictureSectionModel::shown() const
{
    return m_session && m_session->controller().video();
}

bool PictureSectionModel::hasControls() const
{
    return caps();
}

bool PictureSectionModel::showManualExposure() const
{
    const auto* c = caps();
    // The switch moves between two modes, so the camera must offer both. The hold in showHold
    // needs only the manual one.
    return c && c->exposureModes.contains(picture::kManual) && c->exposureModes.contains(picture::kContinuous);
}

// The stored mode wins over the one the camera reported when probed. Without either the answer is
// false, because an empty optional never equals a string.
bool PictureSectionModel::manualMode(const QString& modeName, const std::optional<QString>& current) const
{
    const QJsonValue stored = tuning().value(modeName);
    if (stored.isString())
        return stored.toString() == picture::kManual;
    return current == picture::kManual;
}

bool PictureSectionModel::manualExposure() const
{
    const auto* c = caps();
    return c && manualMode(picture::kExposureMode, c->currentExposureMode);
}

bool PictureSectionModel::showManualWhiteBalance() const
{
    const auto* c = caps();
    return c && c->whiteBalanceModes.contains(picture::kManual) && c->whiteBalanceModes.contains(picture::kContinuous);
}

bool PictureSectionModel::manualWhiteBalance() const
{
    const auto* c = caps();
    return c && manualMode(picture::kWhiteBalanceMode, c->currentWhiteBalanceMode);
}

bool PictureSectionModel::showHold() const
{
    const auto* c = caps();
    return c && c->exposureModes.contains(picture::kManual);
}

bool PictureSectionModel::hold() const
{
    const QJsonValue lock = tuning().value(picture::kLockExposure);
    // Has to read a missing field the same way as picture::heldTuning, as on, or the switch would
    // show something other than what a game does.
    return !lock.isBool() || lock.toBool();
}

bool PictureSectionModel::resetEnabled() const
{
    return picture::hasPictureSettings(tuning());
}

void PictureSectionModel::refresh()
{
    std::vector<PictureSliderList::Slider> sliders;
    if (const auto* c = caps()) {
        const QJsonObject t = tuning();
        const bool exposureManual = manualExposure();
        const bool whiteBalanceManual = manualWhiteBalance();
        for (const QString& name : picture::controlNames()) {
            const auto range = c->ranges.find(name);
            if (range == c->ranges.end())
                continue;
            // Exposure time and exposure compensation are never listed together: the first needs
            // manual exposure, the second needs it off.
            if (name == picture::kExposureTime && !exposureManual)
                continue;
            if (name == picture::kExposureCompensation && exposureManual)
                continue;
            if (name == picture::kColorTemperature && !whiteBalanceManual)
                continue;
            // The value comes from the tuning, else from the camera, else from the middle: a range
            // of 0 to 100 with neither shows 50.
            double value = (range->second.min + range->second.max) / 2;
            if (t.value(name).isDouble())
                value = t.value(name).toDouble();
            else if (const auto current = c->current.find(name); current != c->current.end())
                value = current->second;
            sliders.push_back({name, range->second, value});
        }
    }
    // The rows are brought up to date before `changed` goes out, so handlers that read the sliders
    // find them matching the other properties.
    m_sliders.update(std::move(sliders));
    Q_EMIT changed();
}

// Changes a mode and, when going manual for the first time, stores a starting value with it in one
// patch. Going back to automatic leaves the stored value in the record, so the next switch to
// manual finds it again and does not take the camera's.
void PictureSectionModel::setMode(const QString& modeName, const QString& valueName, bool manual)
{
    if (!m_session)
        return;
    QJsonObject patch{{modeName, manual ? picture::kManual : picture::kContinuous}};
    // Going manual starts from what the camera had chosen by itself.
    if (manual && !tuning().contains(valueName))
        if (const auto* c = caps())
            if (const auto current = c->current.find(valueName); current != c->current.end())
                patch.insert(valueName, current->second);
    m_session->controller().picture().setTuning(patch);
}

void PictureSectionModel::setManualExposure(bool on)
{
    setMode(picture::kExposureMode, picture::kExposureTime, on);
}

void PictureSectionModel::setManualWhiteBalance(bool on)
{
    setMode(picture::kWhiteBalanceMode, picture::kColorTemperature, on);
}

void PictureSectionModel::setSlider(const QString& name, double value)
{
    // The patch holds just this one field; merging it leaves the rest of the camera's record
    // alone.
    if (m_session)
        m_session->controller().picture().setTuning({{name, value}});
}

void PictureSectionModel::setHold(bool on)
{
    if (m_session)
        m_session->controller().picture().setTuning({{picture::kLockExposure, on}});
}

void PictureSectionModel::reset()
{
    if (m_session)
        m_session->controller().picture().resetPicture();
}

} // namespace hl::video
