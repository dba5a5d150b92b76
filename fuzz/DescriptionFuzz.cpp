// libFuzzer target: any text handed to the description reader, and when it reads, applied to a
// module of the class it names (the application's window and data module, or the rtl test module
// whose components take every kind of value). Nothing may crash, hang or leak, and every refusal
// must be an EReadError whose message begins "Line N:" with N a line of the text.

#include "RtlTestComponents.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "db/DbClasses.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "forms/FormsClasses.h"
#include "ib/IbClasses.h"
#include "rtl/Description.h"
#include "rtl/DescriptionLoader.h"
#include "rtl/Exception.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void failInput(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_description: %s: %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

// The error must name a line of the text (1 up to the line after the last newline) and be whole
// text: no half of a character outside the basic plane.
void checkNamesALine(const EReadError& error, const QString& text)
{
    // PROJECT1_FUZZ_VERBOSE=1 prints each refusal, to see what a given input (a seed) meets.
    static const bool verbose = qEnvironmentVariableIsSet("PROJECT1_FUZZ_VERBOSE");
    const QString& message = error.message();
    if (verbose)
        std::fprintf(stderr, "fuzz_description: refused: %s\n", message.toLocal8Bit().constData());
    if (!QStringView(message).isValidUtf16())
        failInput("error with half a character", message);
    const QLatin1String prefix("Line ");
    qsizetype end = prefix.size();
    while (end < message.size() && message.at(end).isDigit() && message.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const qlonglong line = message.mid(prefix.size(), end - prefix.size()).toLongLong(&ok);
    if (!message.startsWith(prefix) || !ok || !message.mid(end).startsWith(QLatin1String(": ")) || end + 2 >= message.size())
        failInput("error without a line", message);
    if (line < 1 || line > text.count(QLatin1Char('\n')) + 1)
        failInput("error names a line outside the text", message);
}

std::unique_ptr<TComponent> moduleFor(const QString& className)
{
    if (className.compare(QLatin1String("TForm1"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TForm1>(nullptr);
    if (className.compare(QLatin1String("TTestModule"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TTestModule>();
    // Also every other class name: the applier must refuse the mismatch.
    return std::make_unique<TDataModul1>(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A description may ask to connect (Connected = True) or open a table: the stub client library
    // refuses every call, so no database, file or server is ever reached.
    qputenv("PROJECT1_CLIENT_LIBRARY", PROJECT1_FUZZ_CLIENT);
    qputenv("PROJECT1_SCREEN_DPI", "96");
    static QApplication application(*argc, *argv);
    registerFormsClasses();
    registerDbClasses();
    registerIbClasses();
    registerDbCtrlsClasses();
    registerRtlTestClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    DescriptionObject root;
    try {
        root = readDescription(text);
    } catch (const EReadError& e) {
        checkNamesALine(e, text);
        return 0;
    }
    {
        const std::unique_ptr<TComponent> module = moduleFor(root.className);
        try {
            applyModuleDescription(module.get(), text);
        } catch (const EReadError& e) {
            checkNamesALine(e, text);
        }
    }
    // What the components handed to the event loop to delete goes now, not at the end of the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    destructionLog().clear();
    return 0;
}
