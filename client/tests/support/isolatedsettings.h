#pragma once

#include <QTemporaryDir>

// Gives the test process a key-value store of its own, so suites that run at
// the same time never see each other's preferences or saved accounts, and
// never the user's. Make one before the first QSettings is opened.
class IsolatedSettings
{
public:
    IsolatedSettings();

    QString directory() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
};
