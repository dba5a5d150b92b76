#include "dbctrls/DBNavigator.h"

#include "db/DataSet.h"
#include "dbctrls/Confirm.h"
#include "dbctrls/Glyphs.h"
#include "forms/Contrast.h"
#include "dbctrls/WaitCursor.h"
#include "forms/Controls.h"
#include "forms/ErrorGuard.h"

#include <QEvent>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int minButtonWidth = 20;
constexpr int minHeight = 18;

const char* const accessibleNames[TDBNavigator::buttonCount] = {
    "First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};

// What each button does, for a screen reader: the bar shows no hints, so the description is the
// only place a user who cannot see the glyphs learns it.
const char* const accessibleDescriptions[TDBNavigator::buttonCount] = {
    "Go to the first row",
    "Go to the previous row",
    "Go to the next row",
    "Go to the last row",
    "Insert a new row before the current one",
    "Delete the current row",
    "Edit the current row",
    "Save the changes to the current row",
    "Cancel the changes to the current row",
    "Read the rows again from the database",
};

// The buttons share the width equally, so the width is at least the minimum per button and a
// whole multiple of the button count.
QSize normalisedSize(int width, int height)
{
    width = std::max(width, minButtonWidth * TDBNavigator::buttonCount);
    width -= width % TDBNavigator::buttonCount;
    return {width, std::max(height, minHeight)};
}

// Prior and Next repeat while held.
bool repeats(TDBNavigator::Button which)
{
    return which == TDBNavigator::Button::Prior || which == TDBNavigator::Button::Next;
}
} // namespace

class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator* navigator) : navigator_(navigator) {}
    void activeChanged() override { navigator_->updateAll(); }
    void editingChanged() override { navigator_->updateEditButtons(); }
    void dataSetChanged() override { navigator_->updateMoveButtons(); }
    void rowsFetched(int, int) override { navigator_->updateMoveButtons(); }
    void dataSetScrolled(int) override { navigator_->updateMoveButtons(); }

private:
    TDBNavigator* navigator_;
};

TDBNavigator::TDBNavigator(TComponent* owner)
    : QWidget(nullptr), TComponent(owner), link_(std::make_unique<Link>(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AlwaysShowToolTips, false);
    for (int i = 0; i < buttonCount; ++i) {
        auto* button = new QPushButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(false);
        button->setAutoDefault(false);
        button->setAccessibleName(QString::fromLatin1(accessibleNames[i]));
        button->setAccessibleDescription(QString::fromLatin1(accessibleDescriptions[i]));
        const auto which = Button(i);
        if (repeats(which)) {
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(400);
            button->setAutoRepeatInterval(100);
        }
        connect(button, &QAbstractButton::clicked, this, [this, which] {
            if (!stopped_[size_t(which)])
                btnClick(which);
        });
        button->installEventFilter(this);
        buttons_[size_t(i)] = button;
    }
    setGlyphSide(navigatorGlyphSize);
    setBounds(0, 0, 241, 25);
    updateAll();
}

void TDBNavigator::scaleForDensity(int numerator, int denominator)
{
    setGlyphSide(std::max(1, mulDiv(navigatorGlyphSize, numerator, denominator)));
}

// The glyphs are drawn for the side they are shown at (they are vectors), not stretched, in the
// colours of the palette: the button text colour (held to 4.5:1 against the face, should a palette
// fall short) when enabled, the same moved most of the way towards the face when disabled, so a
// disabled glyph is always the fainter one, light palette or dark.
void TDBNavigator::setGlyphSide(int side)
{
    glyphSide_ = side;
    const QColor face = palette().color(QPalette::Active, QPalette::Button);
    const QColor enabledColor = readableOn(palette().color(QPalette::Active, QPalette::ButtonText), face, 4.5);
    const QColor disabledColor = dimmedTowards(enabledColor, face, 0.6);
    const qreal scale = qreal(side) / navigatorGlyphSize;
    for (int i = 0; i < buttonCount; ++i) {
        auto atSide = [&](const QColor& color) {
            QPixmap glyph = navigatorGlyph(Button(i), color, scale);
            glyph.setDevicePixelRatio(1.0);  // `side` pixels of the screen, drawn at that scale
            return glyph;
        };
        QIcon icon;
        const QPixmap enabled = atSide(enabledColor);
        icon.addPixmap(enabled, QIcon::Normal);
        icon.addPixmap(enabled, QIcon::Active);
        icon.addPixmap(atSide(disabledColor), QIcon::Disabled);
        buttons_[size_t(i)]->setIcon(icon);
        buttons_[size_t(i)]->setIconSize(QSize(side, side));
    }
}

void TDBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setGlyphSide(glyphSide_);
}

TDBNavigator::~TDBNavigator() = default;

TDataSource* TDBNavigator::dataSource() const
{
    return link_->dataSource();
}

void TDBNavigator::setDataSource(TDataSource* source)
{
    link_->setDataSource(source);
    updateAll();
}

void TDBNavigator::setLeft(int left)
{
    setBounds(left, y(), width(), height());
}

void TDBNavigator::setTop(int top)
{
    setBounds(x(), top, width(), height());
}

void TDBNavigator::setWidth(int width)
{
    setBounds(x(), y(), width, height());
}

void TDBNavigator::setHeight(int height)
{
    setBounds(x(), y(), width(), height);
}

void TDBNavigator::setBounds(int left, int top, int width, int height)
{
    // Held to what a widget can be, as every control's bounds are: a size near the int range
    // would overflow the rectangle's right and bottom edges.
    setGeometry(QRect(QPoint(clampBound(left), clampBound(top)), normalisedSize(clampBound(width), clampBound(height))));
    layoutButtons();
}

QSize TDBNavigator::sizeHint() const
{
    return {std::max(width(), minButtonWidth * buttonCount), std::max(height(), minHeight)};
}

QSize TDBNavigator::minimumSizeHint() const
{
    return {minButtonWidth * buttonCount, minHeight};
}

void TDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = normalisedSize(event->size().width(), event->size().height());
    // A bar being shown gets no second event for this resize, so the buttons are laid out here
    // on the normalised size either way.
    if (size != event->size())
        resize(size);
    layoutButtons();
}

bool TDBNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < buttonCount; ++i) {
            if (buttons_[size_t(i)] != watched)
                continue;
            stopped_[size_t(i)] = false;
            buttons_[size_t(i)]->setAutoRepeat(repeats(Button(i)));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDBNavigator::layoutButtons()
{
    const int w = width() / buttonCount;
    for (int i = 0; i < buttonCount; ++i)
        buttons_[size_t(i)]->setGeometry(i * w, 0, w, height());
}

void TDBNavigator::updateAll()
{
    updateMoveButtons();
    updateEditButtons();
}

// Moves and delete follow the position; they are evaluated when the rows change or the current
// row moves.
void TDBNavigator::updateMoveButtons()
{
    const TDataSet* ds = link_->activeDataSet();
    const bool upEnabled = ds && !ds->bof();
    const bool downEnabled = ds && !ds->eof();
    button(Button::First)->setEnabled(upEnabled);
    button(Button::Prior)->setEnabled(upEnabled);
    button(Button::Next)->setEnabled(downEnabled);
    button(Button::Last)->setEnabled(downEnabled);
    button(Button::Delete)->setEnabled(ds && ds->canModify() && !(ds->bof() && ds->eof()));
}

// The row operations follow the state; they are evaluated when a pending row begins or ends.
void TDBNavigator::updateEditButtons()
{
    const TDataSet* ds = link_->activeDataSet();
    const bool canModify = ds && ds->canModify();
    const bool pending = ds && ds->hasPendingRow();
    button(Button::Insert)->setEnabled(canModify);
    button(Button::Edit)->setEnabled(canModify && !pending);
    button(Button::Post)->setEnabled(canModify && pending);
    button(Button::Cancel)->setEnabled(canModify && pending);
    button(Button::Refresh)->setEnabled(canModify);
}

void TDBNavigator::btnClick(Button which)
{
    runGuarded([this, which] {
        try {
            act(which);
        } catch (...) {
            // An error ends a held prior/next: the button comes up before the error is shown and
            // neither a further repetition nor the release acts again.
            stopped_[size_t(which)] = true;
            button(which)->setAutoRepeat(false);
            button(which)->setDown(false);
            throw;
        }
    });
}

void TDBNavigator::act(Button which)
{
    TDataSet* ds = link_->activeDataSet();
    if (!ds)
        return;  // the table closed since the press
    switch (which) {
    case Button::First:
        ds->first();
        break;
    case Button::Prior:
        ds->prior();
        break;
    case Button::Next:
        ds->next();
        break;
    case Button::Last: {
        const WaitCursor wait;
        ds->last();
        break;
    }
    case Button::Insert:
        ds->insert();
        break;
    case Button::Delete:
        if (confirmDelete(window()) && link_->active())
            link_->dataSet()->deleteRecord();
        break;
    case Button::Edit:
        ds->edit();
        break;
    case Button::Post:
        ds->post();  // asks the bound controls for their pending input first
        break;
    case Button::Cancel:
        ds->cancel();
        break;
    case Button::Refresh: {
        const WaitCursor wait;
        ds->refresh();
        break;
    }
    }
}
