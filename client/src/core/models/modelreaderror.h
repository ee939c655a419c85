#pragma once

#include <stdexcept>

#include <QString>

// A service object that cannot be read as a whole. `key` is the path of the
// offending value ("orderItems[2].product.createdAt"), `problem` what is wrong.
class ModelReadError : public std::runtime_error
{
public:
    ModelReadError(const QString &key, const QString &problem);

    QString key() const { return m_key; }
    QString problem() const { return m_problem; }

    // The same error seen from the object that holds the failing one.
    ModelReadError within(const QString &outerKey) const;

private:
    QString m_key;
    QString m_problem;
};
