/*
 * Sets TZ, then has the C library read it again.
 */
#include "localzone.h"

#include <ctime>

#include <QByteArray>
#include <QtGlobal>

bool useLocalZone(const char *zone)
{
    qputenv("TZ", QByteArray(zone));
    ::tzset();
    return true;
}
