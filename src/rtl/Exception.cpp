#include "rtl/Exception.h"

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8()), address_(__builtin_return_address(0))
{
}

Exception::~Exception() = default;
