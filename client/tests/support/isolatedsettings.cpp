/*
 * Sends user-scope QSettings, native and INI alike, to a temporary folder that lives as long as
 * the object.
 */
#include "isolatedsettings.h"

#include <QSettings>
#include <QStandardPaths>

IsolatedSettings::IsolatedSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_directory.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_directory.path());
}
