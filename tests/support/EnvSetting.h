#pragma once
// Sets (or, given nullptr or a null QByteArray, unsets) an environment variable for the life of a
// test and restores what it was afterwards.

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    EnvSetting(const char* name, const QByteArray& value) : EnvSetting(name, value.isNull() ? nullptr : value.constData()) {}
    ~EnvSetting()
    {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};
