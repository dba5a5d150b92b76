#pragma once
// TDataSource links one data set to the data-aware controls; TDataLink is a control's end of it.
// Every change of state, of the current row or of row contents reaches every link.

#include "rtl/Component.h"

#include <QObject>
#include <algorithm>
#include <vector>

class TDataSet;
class TDataSource;
class TField;

enum class DataSetState { Inactive, Browse, Edit, Insert };

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();

    TDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TDataSource* source);
    TDataSet* dataSet() const;
    // True while the link has a data source whose data set is open.
    bool active() const;
    // The data set while active(), else null.
    TDataSet* activeDataSet() const { return active() ? dataSet() : nullptr; }

    // Notifications, sent by the data set through its data sources:
    // Opened or closed (or the link was rebound). On closing, the fields are already destroyed:
    // drop any TField pointer without touching it.
    virtual void activeChanged() {}
    virtual void editingChanged() {}              // a pending row began or ended
    virtual void dataSetChanged() {}              // the rows changed as a whole: re-read everything
    virtual void rowsFetched(int first, int count) { (void)first; (void)count; }  // appended by a fetch
    // Display rows that appear (a new row), go (a deleted row, a cancelled new row) or move (a
    // posted new row goes after the fetched rows). Each comes as a pair: the first call before the
    // data set changes, with its rows as they still are, the second once they are as the call
    // says. `to` is the moved row's place after the move. Nothing else happens in between. A link
    // that does not follow single rows hears of the change as dataSetChanged().
    virtual void rowsAboutToBeInserted(int first, int count) { (void)first; (void)count; }
    virtual void rowsInserted(int first, int count) { (void)first; (void)count; dataSetChanged(); }
    virtual void rowsAboutToBeRemoved(int first, int count) { (void)first; (void)count; }
    virtual void rowsRemoved(int first, int count) { (void)first; (void)count; dataSetChanged(); }
    virtual void rowAboutToBeMoved(int from, int to) { (void)from; (void)to; }
    virtual void rowMoved(int from, int to) { (void)from; (void)to; dataSetChanged(); }
    virtual void dataSetScrolled(int distance) { (void)distance; }  // the current row moved
    virtual void recordChanged(TField* field) { (void)field; }       // a value changed (null: the row)
    virtual void layoutChanged() {}               // the field list changed
    // Before a post or a move: write pending input (e.g. a cell editor's text) into the fields.
    virtual void updateData() {}
    // After a failed required-field check: the control showing `field` should take the focus.
    virtual void focusControl(TField* field) { (void)field; }

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
};

class TDataSource : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ dataSet WRITE setDataSet)
    Q_PROPERTY(bool AutoEdit READ autoEdit WRITE setAutoEdit)
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;
    QObject* asObject() override { return this; }

    TDataSet* dataSet() const { return dataSet_; }
    void setDataSet(TDataSet* dataSet);
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Starts editing when AutoEdit is on and the data set is browsing (typing into a control).
    void edit();

    const std::vector<TDataLink*>& links() const { return links_; }

private:
    friend class TDataLink;
    friend class TDataSet;
    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);
    // Calls `event` for each link; on a copy of the list, since a link may unbind itself (or
    // another) while it is told, and a link gone by then is skipped.
    template <class Event>
    void forEachLink(Event&& event)
    {
        const std::vector<TDataLink*> links = links_;
        for (TDataLink* link : links)
            if (std::find(links_.begin(), links_.end(), link) != links_.end())
                event(link);
    }

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    int designLeft_ = 0, designTop_ = 0;
    std::vector<TDataLink*> links_;
};
