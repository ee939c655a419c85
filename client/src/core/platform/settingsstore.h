#pragma once

#include <QSettings>

#include <memory>

// The key-value store of the preferences and the saved accounts: QSettings of
// organisation and application "KorvanPOS", whatever the process is named.
std::unique_ptr<QSettings> openSettingsStore();
