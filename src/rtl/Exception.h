#pragma once
// The error hierarchy. Every failure of the system is raised as one of these; the event loop's
// single catch hands it to the error display, which shows message() and, at start-up, className().

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    // The class name as the user sees it, e.g. "EIBClientError".
    virtual const char* className() const { return "Exception"; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    // The code address where the error was raised, for the start-up error box.
    const void* address() const { return address_; }

private:
    QString message_;
    QByteArray utf8_;
    const void* address_;
};

// The error display's entry. An error that escapes a user action (runGuarded) and one that has no
// caller to travel up to (a commit refused while the components are destroyed) go to the sink:
// TApplication installs its error display for its whole life, including the destruction of its
// modules; a test may install its own. Without a sink the error is written to standard error,
// never dropped; so is an error the sink itself raises.
using ErrorSink = std::function<void(const Exception&)>;
ErrorSink setErrorSink(ErrorSink sink);  // returns the previous sink
void reportError(const Exception& error);

// Declares an exception class with its own user-visible class name.
#define PROJECT1_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                          \
    public:                                                             \
        using Base::Base;                                               \
        const char* className() const override { return #Name; }       \
    };

// Silent: the error display shows nothing for it or its subclasses.
PROJECT1_EXCEPTION(EAbort, Exception)
// A text that cannot be turned into a value (a letter in a number, an impossible date).
PROJECT1_EXCEPTION(EConvertError, Exception)
// A malformed module description.
PROJECT1_EXCEPTION(EReadError, Exception)
// A module class without a description ("Resource %s not found").
PROJECT1_EXCEPTION(EResNotFound, Exception)
// A failure of a data set or of the database under it (the base of the database errors).
PROJECT1_EXCEPTION(EDatabaseError, Exception)
// Misuse of a component: an unknown property, a duplicate name, a bad class.
PROJECT1_EXCEPTION(EComponentError, Exception)
