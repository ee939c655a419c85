#pragma once

#include <QCoro/QCoroTask>

#include "core/platform/camerascanner.h"
#include "ui/sale/barcodekeyboardlistener.h"

// The desktop's camera scanner: a till has no camera but a keyboard-wedge
// scanner, so a scan asked for with the camera waits for one code from that
// scanner instead. A prompt over the whole window says to scan now and
// offers Cancel (the caller's cancel text); the sale cart's wedge listener
// reads the code. Cancel and Escape give the empty text, as a cancelled
// camera scan does.
class WedgeScanner : public CameraScanner
{
public:
    // `timing` tells a scan from typing, as in the sale cart.
    explicit WedgeScanner(ScanTiming timing = {});

    // Throws ScannerUnavailable when there is no window to ask in.
    QCoro::Task<QString> scanBarcode(ScanOptions options) override;

private:
    ScanTiming m_timing;
};
