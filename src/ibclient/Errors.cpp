#include "ibclient/Errors.h"

#include <algorithm>

EIBInterBaseError::EIBInterBaseError(const QString& message, int sqlCode, std::vector<long> gdsCodes)
    : EIBError(message), sqlCode_(sqlCode), gdsCodes_(std::move(gdsCodes))
{
}

bool EIBInterBaseError::connectionLost() const
{
    // 335544741 isc_lost_db_connection, 335544721 isc_network_error, 335544726 isc_net_read_err,
    // 335544727 isc_net_write_err, 335544856 isc_att_shutdown. A Firebird 3 client reports a
    // server that went away as the read/write errors, and a server that ended the attachment as
    // att_shutdown; the first two are kept for other clients.
    static constexpr long lost[] = {335544741, 335544721, 335544726, 335544727, 335544856};
    return std::any_of(gdsCodes_.begin(), gdsCodes_.end(), [](long code) {
        return std::find(std::begin(lost), std::end(lost), code) != std::end(lost);
    });
}
