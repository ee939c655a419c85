/*
 * Creates GlobalServices on first request and shares it through one process-wide Locator.
 */
#include "core/support/locator.h"

GlobalServices &Locator::globalServices()
{
    if (!m_globalServices)
        m_globalServices = std::make_unique<GlobalServices>();
    return *m_globalServices;
}

Locator &locator()
{
    static Locator instance;
    return instance;
}
