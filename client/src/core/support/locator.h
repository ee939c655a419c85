#pragma once

#include "core/support/globalservices.h"

#include <memory>

// The process-wide registry of lazily created singletons. It holds one
// registration: GlobalServices, made on first request and never replaced.
class Locator
{
public:
    GlobalServices &globalServices();

private:
    std::unique_ptr<GlobalServices> m_globalServices;
};

Locator &locator();
