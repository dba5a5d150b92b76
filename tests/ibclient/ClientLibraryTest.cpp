// The client binding alone, against the real client library: loading it by name, and what its
// first attach does to the process.
#include "ibclient/ClientApi.h"
#include "rtl/Exception.h"
#include "support/EnvSetting.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST(ClientLibrary, MissingLibraryAndMissingEntryPointAreNamed)
{
    {
        EnvSetting env("PROJECT1_CLIENT_LIBRARY", "/nonexistent/libfbclient.so");
        QString cls;
        EXPECT_EQ(errorOf([] { ibclient::loadFunctions(QStringLiteral("gds32.dll")); }, &cls),
                  "InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality");
        EXPECT_EQ(cls, "EIBClientError");
    }
    {
        EnvSetting env("PROJECT1_CLIENT_LIBRARY", "libc.so.6");
        const QString message = errorOf([] { ibclient::loadFunctions(QStringLiteral("gds32.dll")); });
        EXPECT_TRUE(message.contains("isc_attach_database")) << message.toStdString();
    }
    // The real library loads.
    EXPECT_NO_THROW(ibclient::loadFunctions(QStringLiteral("gds32.dll")));
}

// The client library takes SIGINT and SIGTERM for itself at the first attach of a process, and a
// signal then shuts the library down under the program. An attach must leave the process's own
// handlers in place. The check runs in a fresh process (the threadsafe death-test style runs this
// test alone in a new one), where the attach is the first; it fails, which is enough.
TEST(ClientLibrary, AnAttachLeavesTheProcessSignalHandlersInPlace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static volatile std::sig_atomic_t received = 0;
            struct sigaction own {};
            own.sa_handler = [](int signal) { received = signal; };
            sigemptyset(&own.sa_mask);
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                sigaction(signal, &own, nullptr);
            ibclient::ensureLoaded();
            ibclient::Attachment attachment;
            try {
                attachment.attach(QStringLiteral("/nonexistent/project1.fdb"),
                                  ibclient::buildDpb({QByteArrayLiteral("user_name=SYSDBA")}));
            } catch (const Exception&) {
            }
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
                struct sigaction now {};
                sigaction(signal, nullptr, &now);
                if (now.sa_handler != own.sa_handler)
                    std::_Exit(100 + signal);
                std::raise(signal);
                if (received != signal)
                    std::_Exit(200 + signal);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
