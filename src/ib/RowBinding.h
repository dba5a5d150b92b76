#pragma once
// Between the row cache and the client binding: how Firebird's values become the cache's storage
// forms and characters (textEncoding, columnValue), and how a cached or typed value is bound as a
// statement parameter (setParamInPlace, setParam). The binding knows nothing of the row cache;
// the components meet it here.

#include "db/Row.h"
#include "ibclient/ClientApi.h"

#include <QVariant>

namespace rowbinding {

// How a text value in character set `charsetId` (as a describe gives it) is turned into
// characters on a connection: OCTETS as hex, UTF8 and UNICODE_FSS as UTF-8, NONE (whose bytes the
// server never converts) in the ANSI code page with every byte kept, any other set byte for byte
// (Latin-1), which keeps its bytes exact although a character outside Latin-1 shows as another one.
TextEncoding textEncoding(int charsetId);

// Binds parameter `i` to a value in the row cache's storage form, where it lies: no copy, so the
// bytes must stay in place until the execute. `data` points at the value (for VarText at its
// 2-byte length); `scale` is the decimal scale (digits after the point) of an integer. Text is
// tagged with the character set the parameter was described in, the one its bytes came in.
// FixedText is not taken here (see setParamFixedTextInPlace).
void setParamInPlace(ibclient::Statement& st, int i, Storage storage, int scale, const char* data);
// Fixed-length text of `length` bytes where it lies (an untouched cached value: exact; a changed
// one goes by value, as the cache cuts it to the column and the server must see it whole to
// refuse it).
void setParamFixedTextInPlace(ibclient::Statement& st, int i, const char* data, int length);
// Parameter `i`: null, or a value converted to the parameter's type (QString, int, qlonglong,
// Decimal, double, QDate, TimeValue, TimestampValue, QTime, QDateTime, bool, QByteArray for a key
// or blob id). Text is encoded as the parameter's character set takes it (textEncoding).
void setParam(ibclient::Statement& st, int i, const QVariant& value);

// Output column `i` of the row just fetched as a QVariant (the catalogue reads): text as
// characters (textEncoding), exact decimals as Decimal, times as TimeValue and TimestampValue.
QVariant columnValue(const ibclient::Statement& st, int i);

}  // namespace rowbinding
