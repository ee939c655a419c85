/*
 * Writes the refusal to the log and shows it on screen, both worded by one error object so they
 * name the record alike.
 */
#include "ui/parties/missingid.h"

#include <QDebug>

#include "core/net/apiv1service.h"
#include "core/support/locator.h"

void sayMissingId(const char *what)
{
    const MissingIdError refusal(what);
    qWarning().noquote() << "Not opened:" << refusal.what();
    locator().globalServices().errorSnackBar(refusal.text());
}
