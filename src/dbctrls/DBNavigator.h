#pragma once
// TDBNavigator: a bar of ten buttons that move through the rows of the data set bound by its
// DataSource and start row operations on it. It never takes the keyboard focus and shows no hints.

#include "db/DataSource.h"
#include "dbctrls/NavigatorButton.h"
#include "forms/Controls.h"
#include "rtl/Component.h"

#include <QWidget>
#include <array>
#include <memory>

class QAbstractButton;

class TDBNavigator : public QWidget, public TComponent, public ControlProperties<TDBNavigator>, public DensityScaled {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(int Left READ x WRITE setLeft)
    Q_PROPERTY(int Top READ y WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(int TabOrder MEMBER tabOrder_)
    Q_PROPERTY(QString Align MEMBER align_)
public:
    // The buttons, left to right.
    using Button = NavigatorButton;
    static constexpr int buttonCount = 10;

    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;
    QObject* asObject() override { return this; }

    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);

    // Its own bounds setters: the width is normalised to whole buttons and the buttons laid out at
    // once, also while the bar is hidden.
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);

    QAbstractButton* button(Button which) const { return buttons_[size_t(which)]; }
    // Runs a button's action as a release over it does (the confirmation included).
    void btnClick(Button which);

    // The window's scaling step: the glyphs grow with the density as the window's font does.
    void scaleForDensity(int numerator, int denominator) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A new palette (a light or dark theme chosen) draws the glyphs anew in its colours.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Link;
    friend class Link;

    void setBounds(int left, int top, int width, int height);
    void layoutButtons();
    void setGlyphSide(int side);
    void updateAll();
    void updateMoveButtons();
    void updateEditButtons();
    void act(Button which);

    std::unique_ptr<Link> link_;
    std::array<QAbstractButton*, buttonCount> buttons_{};
    // A button whose action failed while held: it does nothing more until pressed again.
    std::array<bool, buttonCount> stopped_{};
    int glyphSide_ = 0;
};
