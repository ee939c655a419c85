/*
 * Turns PIN operations into HTTP calls with small JSON bodies; the two that answer yes or no read
 * the reply through booleanMember(), which throws for anything unreadable, while the others drop
 * the reply.
 */
#include "core/session/pinservice.h"

#include <stdexcept>

#include "core/net/apiv1service.h"

namespace {

// Only a real JSON boolean passes: 1 or "true" throws just like a missing key, so an odd reply is
// not taken for a yes or a no.
bool booleanMember(const Json &body, const char *key, const char *what)
{
    if (body.is_object()) {
        const auto found = body.find(key);
        if (found != body.end() && found->is_boolean())
            return found->get<bool>();
    }
    throw std::runtime_error(std::string("the ") + what + " reply holds no boolean \"" + key + "\"");
}

Json pinBody(qint64 pin)
{
    Json body = Json::object();
    body["pin"] = pin;
    return body;
}

} // namespace

QCoro::Task<bool> PinService::pinStatus()
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/pinstatus"));
    // The bare form has to be tried here, since booleanMember() accepts objects only.
    if (reply.isJson && reply.data.is_boolean())
        co_return reply.data.get<bool>();
    // A reply that is not JSON goes in as an empty Json value, fails the object test and ends in
    // the exception.
    co_return booleanMember(reply.isJson ? reply.data : Json(), "status", "PIN status");
}

QCoro::Task<bool> PinService::verifyPin(qint64 pin)
{
    const ApiResponse reply = co_await ApiV1Service::postRequest(QStringLiteral("/verifypin"), pinBody(pin));
    co_return booleanMember(reply.isJson ? reply.data : Json(), "success", "PIN check");
}

QCoro::Task<> PinService::setPin(qint64 pin)
{
    co_await ApiV1Service::postRequest(QStringLiteral("/getpin"), pinBody(pin));
}

QCoro::Task<> PinService::changePin(qint64 oldPin, qint64 newPin)
{
    Json body = Json::object();
    body["newPin"] = newPin;
    body["oldPin"] = oldPin;
    co_await ApiV1Service::postRequest(QStringLiteral("/editpin"), std::move(body));
}

QCoro::Task<> PinService::deletePin(qint64 pin)
{
    co_await ApiV1Service::postRequest(QStringLiteral("/deletepin"), pinBody(pin));
}
