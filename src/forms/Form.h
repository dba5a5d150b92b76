#pragma once
// TForm: a window module. A sizeable top-level window; its description gives its outer size
// (Width, Height: the frame included), caption, colour and font, and the controls inside it.
// Windows places it (Left and Top are kept but not used for placement). Once loaded, it is scaled
// to the screen density, its aligned controls are laid out and its tab stops are chained; when
// first shown the focus goes to the first tab stop, drawn as focused from the start (not only once
// a key has moved it); a window larger than the screen's free area is shown as large as fits,
// inside it. Closing the main window ends the event loop and leaves the window on the
// screen until the shutdown destroys it.

#include "forms/Controls.h"
#include "rtl/Component.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

class TForm : public QWidget, public TComponent, public AlignHost {
    Q_OBJECT
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
    Q_PROPERTY(int Width READ outerWidth WRITE setOuterWidth)
    Q_PROPERTY(int Height READ outerHeight WRITE setOuterHeight)
    Q_PROPERTY(int ClientWidth READ width WRITE setClientWidth)
    Q_PROPERTY(int ClientHeight READ height WRITE setClientHeight)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(QString Color READ color WRITE setColor)
    Q_PROPERTY(bool OldCreateOrder MEMBER oldCreateOrder_)
    Q_PROPERTY(int PixelsPerInch MEMBER pixelsPerInch_)
    Q_PROPERTY(int TextHeight MEMBER textHeight_)
    Q_PROPERTY(bool Scaled MEMBER scaled_)
public:
    explicit TForm(TComponent* owner);
    // Hides the window first, then destroys its controls.
    ~TForm() override;
    QObject* asObject() override { return this; }
    // Font.Charset, Font.Color, Font.Height, Font.Name, Font.Style.
    bool setNestedProperty(const QByteArray& path, const QVariant& value) override;
    // Scales, lays out the aligned controls and chains the tab stops.
    void loaded() override;

    int outerWidth() const { return width() + frame().left() + frame().right(); }
    int outerHeight() const { return height() + frame().top() + frame().bottom(); }
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    void setClientWidth(int width) { resize(clampBound(width), height()); }
    void setClientHeight(int height) { resize(width(), clampBound(height)); }
    QString color() const { return color_; }
    void setColor(const QString& color);

    QRect alignClientRect() const override { return rect(); }

    // The screen density used by the scaling step: the override when set (tests), else
    // PROJECT1_SCREEN_DPI when set, else the primary screen's logical density, which is the
    // screen's real one as Qt's own scaling is off (platform/ScreenDensity.h).
    static int screenPixelsPerInch();
    static void setScreenPixelsPerInchOverride(int dpi);  // 0 clears it

    // The frame around the client area: the platform's once the window is shown and decorated,
    // else that of the window at design time (4 pixels each side, 30 at the top with the title).
    QMargins frame() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFont();
    void scaleToScreen();
    void fitOuterSizeToFrame();
    void fitIntoScreen();

    int designLeft_ = 0;
    int designTop_ = 0;
    int outerWidth_ = 0;
    int outerHeight_ = 0;
    QString color_ = QStringLiteral("clBtnFace");
    QFont font_;
    int fontHeight_ = -11;
    QColor fontColor_;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool scaled_ = true;
    bool loaded_ = false;
    bool focusedOnce_ = false;
    QMargins frameSeen_;
};
