#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

// How the camera scanner is asked for one code.
struct ScanOptions
{
    QString lineColor = QStringLiteral("#000000");
    QString cancelButtonText = QStringLiteral("Cancel");
    bool showFlashIcon = false;
    bool barcodeMode = true;
};

// There is no camera scanner to ask.
class ScannerUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads one code with a camera. A desktop till has no camera but a
// keyboard-wedge scanner: the window puts a scanner in place that waits for
// one code from it (WedgeScanner). Without a window the built-in one only
// reports that it is unavailable. Tests put a scanner of their own in place.
class CameraScanner
{
public:
    virtual ~CameraScanner() = default;

    // The code read, empty when the scan was cancelled. Throws
    // ScannerUnavailable where there is no camera, or another error when the
    // scan failed.
    virtual QCoro::Task<QString> scanBarcode(ScanOptions options) = 0;

    static CameraScanner &instance();
    // Replaces the process's scanner; none puts the built-in one back.
    static void setInstance(std::unique_ptr<CameraScanner> scanner);
};

// A short vibration after a good scan. A desktop has none; tests count the calls.
namespace Haptics {

void lightImpact();
void setHandler(std::function<void()> handler);

} // namespace Haptics
