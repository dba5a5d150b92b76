#pragma once
// The errors of the Firebird client binding: EIBClientError for the binding's own checks,
// EIBInterBaseError for what the client library or the server reports (the database error
// message), EIBInterBaseRoleError for a missing permission. The components above raise them too.

#include "rtl/Exception.h"

#include <vector>

PROJECT1_EXCEPTION(EIBError, EDatabaseError)
PROJECT1_EXCEPTION(EIBClientError, EIBError)

class EIBInterBaseError : public EIBError {
public:
    // `gdsCodes` are every GDS code of the status vector, in order.
    EIBInterBaseError(const QString& message, int sqlCode, std::vector<long> gdsCodes);
    const char* className() const override { return "EIBInterBaseError"; }
    int sqlCode() const { return sqlCode_; }
    // The first GDS code of the status vector.
    long ibErrorCode() const { return gdsCodes_.empty() ? 0 : gdsCodes_.front(); }
    const std::vector<long>& gdsCodes() const { return gdsCodes_; }
    // True when the codes say the connection to the server is gone (read or write error on the
    // network, the server ended the attachment, the connection was lost).
    bool connectionLost() const;
    // A commit whose request went to the server but whose answer never came: committed or not,
    // the client cannot tell.
    bool outcomeUnknown() const { return outcomeUnknown_; }
    void setOutcomeUnknown() { outcomeUnknown_ = true; }

private:
    int sqlCode_;
    bool outcomeUnknown_ = false;
    std::vector<long> gdsCodes_;
};

// No permission (SQL code -551).
class EIBInterBaseRoleError : public EIBInterBaseError {
public:
    using EIBInterBaseError::EIBInterBaseError;
    const char* className() const override { return "EIBInterBaseRoleError"; }
};
