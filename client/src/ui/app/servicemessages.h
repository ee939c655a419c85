#pragma once

// The service's messages of rejected requests go to the red snack bar of
// whatever page is on top. The window sets this up when it is built; setting
// it up again changes nothing.
void showServiceMessages();
