#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

// The PIN lock kept by the service. The PIN travels as a JSON integer, so a
// leading zero is not kept. Every call throws ApiError for a failed request;
// pinStatus and verifyPin throw std::runtime_error for a reply they cannot read.
class PinService
{
public:
    // True when a PIN is set: the bare boolean reply, or its "status".
    QCoro::Task<bool> pinStatus();
    // The reply's "success".
    QCoro::Task<bool> verifyPin(qint64 pin);
    QCoro::Task<> setPin(qint64 pin);
    QCoro::Task<> changePin(qint64 oldPin, qint64 newPin);
    QCoro::Task<> deletePin(qint64 pin);
};
