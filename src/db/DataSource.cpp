/*
 * Binds controls' links to a data set through a source in between. The source and its links point
 * at each other, and addLink and removeLink change both ends together. Rebinding, switching the
 * data set or toggling enabled_ first updates the pointers or flag, then calls activeChanged(), so
 * a link that queries active() there sees the new state.
 */
#include "db/DataSource.h"

#include "db/DataSet.h"

#include <algorithm>

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // No notification from a destructor: the derived part of the link is already gone.
    if (dataSource_)
        dataSource_->removeLink(this);
}

void TDataLink::setDataSource(TDataSource* source)
{
    // Also keeps a link from being listed twice, as addLink does not check for duplicates.
    if (source == dataSource_)
        return;
    if (dataSource_)
        dataSource_->removeLink(this);
    if (source)
        source->addLink(this);
    // Told once per rebind, after both steps; a null source leaves the link unbound by removeLink.
    activeChanged();
}

TDataSet* TDataLink::dataSet() const
{
    return dataSource_ ? dataSource_->dataSet() : nullptr;
}

bool TDataLink::active() const
{
    return dataSource_ && dataSource_->enabled() && dataSource_->dataSet() && dataSource_->dataSet()->active();
}

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : QObject(nullptr), TComponent(owner) {}

TDataSource::~TDataSource()
{
    setDataSet(nullptr);
    // The links lose their data source and learn that they show nothing now.
    while (!links_.empty()) {
        TDataLink* link = links_.back();
        // Unlisted and unbound before the call, and the list is read afresh each round, so a
        // handler may unbind other links.
        links_.pop_back();
        link->dataSource_ = nullptr;
        link->activeChanged();
    }
}

void TDataSource::setDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addDataSource(this);
    forEachLink([](TDataLink* link) { link->activeChanged(); });
}

void TDataSource::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    // The data set itself stays as it is; only what active() answers changes.
    forEachLink([](TDataLink* link) { link->activeChanged(); });
}

void TDataSource::edit()
{
    // A pending edit or insert is left alone.
    if (autoEdit_ && dataSet_ && dataSet_->state() == DataSetState::Browse)
        dataSet_->edit();
}

void TDataSource::addLink(TDataLink* link)
{
    links_.push_back(link);
    link->dataSource_ = this;
}

void TDataSource::removeLink(TDataLink* link)
{
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end())
        links_.erase(it);
    link->dataSource_ = nullptr;
}

// The meta-object code needs TDataSet complete for the DataSet property.
#include "moc_DataSource.cpp"
