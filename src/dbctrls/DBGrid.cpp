#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "dbctrls/ControlProps.h"

#include <QHeaderView>
#include <QLineEdit>

class TDBGrid::Link : public TDataLink {
public:
    explicit Link(TDBGrid* grid) : grid_(grid) {}

private:
    TDBGrid* grid_;
};

TDBGrid::TDBGrid(TComponent* owner) : QTableView(nullptr), TComponent(owner), link_(std::make_unique<Link>(this))
{
    titleFont_ = font();
}

TDBGrid::~TDBGrid() = default;

bool TDBGrid::setNestedProperty(const QByteArray& path, const QVariant& value)
{
    if (!path.startsWith("TitleFont."))
        return TComponent::setNestedProperty(path, value);
    QFont font = titleFont_;
    QColor color = titleColor_;
    if (!applyFontValue(font, color, path.mid(int(qstrlen("TitleFont."))), value))
        return false;
    titleColor_ = color;
    setTitleFont(font);
    return true;
}

void TDBGrid::setTitleFont(const QFont& font)
{
    titleFont_ = font;
    horizontalHeader()->setFont(font);
}

TDataSource* TDBGrid::dataSource() const
{
    return link_->dataSource();
}

void TDBGrid::setDataSource(TDataSource* source)
{
    link_->setDataSource(source);
}

TField* TDBGrid::selectedField() const
{
    return nullptr;
}

TField* TDBGrid::columnField(int) const
{
    return nullptr;
}

bool TDBGrid::editorMode() const
{
    return editor_ && editor_->isVisible();
}

int TDBGrid::visibleRowCount() const
{
    return 0;
}

bool TDBGrid::event(QEvent* e) { return QTableView::event(e); }
bool TDBGrid::eventFilter(QObject* o, QEvent* e) { return QTableView::eventFilter(o, e); }
void TDBGrid::keyPressEvent(QKeyEvent* e) { QTableView::keyPressEvent(e); }
void TDBGrid::mousePressEvent(QMouseEvent* e) { QTableView::mousePressEvent(e); }
void TDBGrid::mouseMoveEvent(QMouseEvent* e) { QTableView::mouseMoveEvent(e); }
void TDBGrid::mouseReleaseEvent(QMouseEvent* e) { QTableView::mouseReleaseEvent(e); }
void TDBGrid::mouseDoubleClickEvent(QMouseEvent* e) { QTableView::mouseDoubleClickEvent(e); }
void TDBGrid::wheelEvent(QWheelEvent* e) { QTableView::wheelEvent(e); }
void TDBGrid::resizeEvent(QResizeEvent* e) { QTableView::resizeEvent(e); }
void TDBGrid::changeEvent(QEvent* e) { QTableView::changeEvent(e); }
void TDBGrid::updateGeometries() { QTableView::updateGeometries(); }
void TDBGrid::scrollContentsBy(int dx, int dy) { QTableView::scrollContentsBy(dx, dy); }
