/*
 * Defines the data module's global pointer and a data link that turns dataset notifications into
 * trace lines, created only when UI tracing is on and a source is given.
 */
#include "app/Unit2.h"

#include "db/DataSet.h"
#include "forms/UiTrace.h"

TDataModul1* DataModul1 = nullptr;

namespace {

class TableStateTrace : public TDataLink {
public:
    void activeChanged() override { trace(); }
    void editingChanged() override { trace(); }
    // The rows anew (a refresh, a sort or a filter), and the current row moved (a find).
    void dataSetChanged() override { traceUiLine(QStringLiteral("rows: anew")); }
    void dataSetScrolled(int) override { traceUiLine(QStringLiteral("current: moved")); }

private:
    void trace()
    {
        const TDataSet* table = dataSet();
        // A link with no dataset reports Inactive instead of dereferencing null.
        const DataSetState state = table ? table->state() : DataSetState::Inactive;
        // Indexed by the state's numeric value, so the order must follow DataSetState.
        static const char* const names[] = {"Inactive", "Browse", "Edit", "Insert"};
        traceUiLine(QStringLiteral("table: ") + QLatin1String(names[int(state)]));
    }
};

}  // namespace

std::unique_ptr<TDataLink> traceTableStates(TDataSource* source)
{
    if (!uiTraceEnabled() || !source)
        return nullptr;
    auto link = std::make_unique<TableStateTrace>();
    link->setDataSource(source);
    // The caller owns the link and keeps it for as long as it wants lines.
    return link;
}
