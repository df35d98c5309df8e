#include "platform/twain/Discovery.h"
#include "platform/twain/TwainState.h"

namespace twain {
namespace detail {
namespace {

// The name under which identities and the source dialog know a device: SANE's device name when
// it fits the identity's 33 characters, else vendor and model, cut to fit.
std::string productNameOf(const SANE_Device& d)
{
    std::string name = d.name ? d.name : "";
    if (name.size() <= 33)
        return name;
    std::string alt = std::string(d.vendor ? d.vendor : "") + " " + (d.model ? d.model : "");
    return alt.substr(0, 33);
}

std::vector<SourceInfo> discover()
{
    std::vector<SourceInfo> out;
    std::lock_guard lock(saneLock());
    if (!saneReady())
        return out;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    for (const SANE_Device** d = list; *d; ++d)
        out.push_back(SourceInfo{productNameOf(**d), (*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                                 (*d)->model ? (*d)->model : "", (*d)->type ? (*d)->type : ""});
    return out;
}

} // namespace

Discovery::Discovery()
{
    // Made before this owner, SANE's lock goes after it: after the search has been joined.
    saneLock();
}

Discovery& Discovery::instance()
{
    static Discovery discovery;
    return discovery;
}

Discovery::~Discovery()
{
    if (thread_.joinable())
        thread_.join();
}

void Discovery::start()
{
    std::lock_guard lock(mutex_);
    if (started_)
        return;
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void Discovery::run()
{
    std::vector<SourceInfo> found = discover();
    // Told under the lock, so that whenFinished either sees the search over or is connected in
    // time for the signal.
    std::lock_guard lock(mutex_);
    sources_ = std::move(found);
    finished_ = true;
    ended_.notify_all();
    emit discovered(!sources_.empty());
}

bool Discovery::finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

std::vector<SourceInfo> Discovery::sources()
{
    start();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return finished_; });
    return sources_;
}

void Discovery::whenFinished(QObject* context, std::function<void(bool)> done)
{
    start();
    bool present = false;
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            connect(this, &Discovery::discovered, context, [done = std::move(done)](bool found) { done(found); },
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
            return;
        }
        present = !sources_.empty();
    }
    done(present);
}

} // namespace detail

void startDiscovery()
{
    detail::Discovery::instance().start();
}

bool discoveryFinished()
{
    return detail::Discovery::instance().finished();
}

std::vector<SourceInfo> sources()
{
    return detail::Discovery::instance().sources();
}

void whenDiscovered(QObject* context, std::function<void(bool)> done)
{
    detail::Discovery::instance().whenFinished(context, std::move(done));
}

} // namespace twain
