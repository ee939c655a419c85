#pragma once

#include <QUrl>

// Plays the alarm of waiting QR orders. The board's real player goes through
// Qt Multimedia; tests put one of their own in its place and count the plays.
class AlarmPlayer
{
public:
    virtual ~AlarmPlayer() = default;

    // Starts the sound at `url` from its beginning and returns at once. A
    // sound that cannot be fetched or played is reported on the console only.
    virtual void play(const QUrl &url) = 0;
    // Stops a sound that is still playing.
    virtual void stop() = 0;
};
