#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/platform/camerascanner.h"

// A camera scanner that reads the code the test chose (empty: a cancelled
// scan) and keeps what it was asked with.
class FakeCameraScanner : public CameraScanner
{
public:
    explicit FakeCameraScanner(QString code)
        : m_code(std::move(code))
    {}

    QCoro::Task<QString> scanBarcode(ScanOptions options) override
    {
        lastOptions = options;
        ++scans;
        // A copy: the task's promise may move from what it is given.
        QString code = m_code;
        co_return code;
    }

    inline static ScanOptions lastOptions{};
    inline static int scans = 0;

private:
    QString m_code;
};
