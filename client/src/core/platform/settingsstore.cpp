/*
 * Builds a fresh QSettings for each call, owned by the caller.
 */
#include "core/platform/settingsstore.h"

std::unique_ptr<QSettings> openSettingsStore()
{
    return std::make_unique<QSettings>(QStringLiteral("KorvanPOS"), QStringLiteral("KorvanPOS"));
}
