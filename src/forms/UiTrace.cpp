#include "forms/UiTrace.h"

#include "platform/Settings.h"
#include "rtl/ServerWait.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <xcb/xcb.h>

namespace {
// "1": the trace, and every message box closes itself once shown; "watch": the trace only, the
// boxes wait for an answer as they do for a user.
const QString& uiTraceSwitch()
{
    static const QString value = settings::testUiTrace.text();
    return value;
}

// A test's mark: a client message of type PROJECT1_TEST_UI_TRACE_MARK, numbered in its first
// value, sent to a window of the program after the keys and clicks the test sent. The X server
// hands a client its events in order, so once the program has taken the mark and then gone quiet
// (its event loop found nothing to do twice in a row, no wait for the server under way),
// everything sent before the mark has been handled in full, with all that followed from it: the
// program prints "marked <n>", and the test goes on at once instead of sleeping on a guess.
class MarkWatch : public QObject, public QAbstractNativeEventFilter {
public:
    explicit MarkWatch(xcb_connection_t* connection)
    {
        const char name[] = "PROJECT1_TEST_UI_TRACE_MARK";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            atom_ = reply->atom;
        std::free(reply);
        poll_.setInterval(quietMs);
        connect(&poll_, &QTimer::timeout, this, [] {});  // wakes the loop to look again
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { blockedAt_ = Clock::now(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { look(); });
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (atom_ == XCB_NONE || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* mark = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (mark->type != atom_)
            return false;
        marks_.push_back(mark->data.data32[0]);
        quietTimes_ = 0;
        poll_.start();
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int quietMs = 40;

    void look()
    {
        if (marks_.empty())
            return;
        // Awake without having been about to block: events were processed from within a handler.
        const bool quiet = blockedAt_ != Clock::time_point() &&
                           Clock::now() - blockedAt_ >= std::chrono::milliseconds(quietMs * 3 / 4);
        blockedAt_ = Clock::time_point();
        const ServerWait* wait = serverWait();
        if (!quiet || (wait && wait->waiting())) {
            quietTimes_ = 0;
            return;
        }
        if (++quietTimes_ < 2)
            return;
        for (const quint32 n : marks_)
            traceUiLine(QStringLiteral("marked %1").arg(n));
        marks_.clear();
        poll_.stop();
    }

    xcb_atom_t atom_ = XCB_NONE;
    std::deque<quint32> marks_;
    int quietTimes_ = 0;
    Clock::time_point blockedAt_;
    QTimer poll_;
};

// Under the test switch, on the X display only: the program answers a test's marks.
void watchMarks()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    auto* watch = new MarkWatch(x11->connection());
    watch->setParent(qApp);
    qApp->installNativeEventFilter(watch);
}
} // namespace

bool uiTraceClosesBoxes()
{
    return uiTraceSwitch() == QLatin1String("1");
}

bool uiTraceEnabled()
{
    return uiTraceClosesBoxes() || uiTraceSwitch() == QLatin1String("watch");
}

void traceMessageBoxShown(const QString& caption, const QString& text)
{
    if (!uiTraceEnabled())
        return;
    std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE message box shown\ncaption: %s\ntext: %s\nend of message box\n",
                 caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void traceWindowShown(const QString& windowName)
{
    if (uiTraceEnabled())
        watchMarks();
    traceUiLine(QStringLiteral("window shown: ") + windowName);
}

void traceUiLine(const QString& line)
{
    if (!uiTraceEnabled())
        return;
    std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
