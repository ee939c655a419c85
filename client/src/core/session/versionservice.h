#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The latest version of this application as the service knows it.
class VersionService
{
public:
    VersionService() = delete;

    // GET of the latest version: the text under "version" in the body's
    // "data" object of a reply with status 200 exactly; none for any other
    // status or a body without that text. A failed request throws ApiError.
    static QCoro::Task<std::optional<QString>> latestVersion();
};
