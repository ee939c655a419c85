#pragma once

#include "ui/app/routetable.h"

// The application's routes: only screens that exist. Any other name opens the
// start page.
RouteTable appRouteTable();
