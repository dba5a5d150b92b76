#pragma once
// TPanel: a container with a raised 1-pixel bevel; aligned children fill its client area, the
// panel's rectangle inset by the bevel. Never a tab stop.

#include "forms/Controls.h"
#include "rtl/Component.h"

#include <QColor>
#include <QWidget>

class TPanel : public QWidget, public TComponent, public AlignHost, public ControlProperties<TPanel> {
    Q_OBJECT
    Q_PROPERTY(int Left READ x WRITE setLeft)
    Q_PROPERTY(int Top READ y WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(QString Align READ align WRITE setAlign)
    Q_PROPERTY(int TabOrder MEMBER tabOrder_)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString BevelOuter READ bevelOuter WRITE setBevelOuter)
    Q_PROPERTY(QString BevelInner READ bevelInner WRITE setBevelInner)
    Q_PROPERTY(int BevelWidth READ bevelWidth WRITE setBevelWidth)
    Q_PROPERTY(int BorderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QString Color READ color WRITE setColor)
public:
    explicit TPanel(TComponent* owner);
    ~TPanel() override;
    QObject* asObject() override { return this; }

    QString align() const { return align_; }
    void setAlign(const QString& align);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    QString bevelOuter() const { return bevelOuter_; }
    void setBevelOuter(const QString& bevel);
    QString bevelInner() const { return bevelInner_; }
    void setBevelInner(const QString& bevel);
    int bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int width);
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int width);
    QString color() const { return color_; }
    void setColor(const QString& color);

    // Inset by the outer and inner bevels and the border.
    QRect alignClientRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int bevelInset() const;
    // Resolves Color into face_: once when it is set, again when the palette that its system
    // colours (clBtnFace...) come from changes; never on each paint.
    void resolveFace();

    QString caption_;
    QString bevelOuter_ = QStringLiteral("bvRaised");
    QString bevelInner_ = QStringLiteral("bvNone");
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    QString color_ = QStringLiteral("clBtnFace");
    QColor face_;  // invalid when Color names no colour: the palette's button colour is painted
};
