/*
 * Keeps the process's scanner and haptic handler in function-local statics, so both exist from
 * first use. Until setInstance puts another scanner in place, each scan throws ScannerUnavailable.
 */
#include "core/platform/camerascanner.h"

namespace {

class DesktopScanner : public CameraScanner
{
public:
    QCoro::Task<QString> scanBarcode(ScanOptions) override
    {
        throw ScannerUnavailable("No camera scanner on this computer");
        // Never reached, but it makes this a coroutine, so the exception surfaces when the task is
        // awaited.
        co_return QString();
    }
};

std::unique_ptr<CameraScanner> &current()
{
    static std::unique_ptr<CameraScanner> scanner = std::make_unique<DesktopScanner>();
    return scanner;
}

std::function<void()> &hapticHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

CameraScanner &CameraScanner::instance()
{
    return *current();
}

void CameraScanner::setInstance(std::unique_ptr<CameraScanner> scanner)
{
    // This destroys the previous scanner, so references from instance() end here.
    current() = scanner ? std::move(scanner) : std::make_unique<DesktopScanner>();
}

namespace Haptics {

void lightImpact()
{
    if (hapticHandler())
        hapticHandler()();
}

void setHandler(std::function<void()> handler)
{
    hapticHandler() = std::move(handler);
}

} // namespace Haptics
