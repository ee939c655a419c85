#pragma once

// Sets the process's local time zone (TZ) for a suite that reads times on a
// shop's clock, whatever the machine's zone is. Call it before the first date
// is formatted (a static initialiser does); gives true.
bool useLocalZone(const char *zone);
