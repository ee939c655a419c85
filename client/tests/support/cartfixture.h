#pragma once

#include <memory>

#include <QString>

#include "core/models/product.h"

class ShellFixture;
class TestService;

// A signed-in till in the real window over the service, for the cart suites:
// products made through the client's own product service.
class CartFixture
{
public:
    CartFixture();
    ~CartFixture();

    bool isReady() const;
    TestService &service() { return *m_service; }
    ShellFixture &shell() { return *m_shell; }

    // 118.00 with 18% GST (base 100.00), bought at 90; `stock` in hand.
    Product createProduct(const QString &name, const QString &barcode, double stock);
    // The product as the service holds it now.
    Product storedProduct(const QString &id);

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
};
