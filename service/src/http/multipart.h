#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace svc {

// One part of a multipart/form-data body.
struct FormPart
{
    QString name;
    std::optional<QString> fileName; // set for a file field
    QByteArray contentType; // as the sender declared it; empty when none
    QByteArray data;
};

// A multipart/form-data body split into its parts. Anything malformed (no or a bad
// boundary, a missing closing delimiter, a part without a form-data name, too many
// parts) throws BadRequest saying what is wrong; the body is never trusted further.
class MultipartForm
{
public:
    static constexpr int kMaxParts = 16;
    static constexpr int kMaxHeaderBytes = 4096;

    static MultipartForm parse(const QByteArray &contentType, const QByteArray &body);

    const QList<FormPart> &parts() const { return m_parts; }
    // The first part of that name.
    const FormPart *part(const QString &name) const;

private:
    QList<FormPart> m_parts;
};

// The parameter of a header value such as `form-data; name="x"`, unquoted; a null
// QByteArray when absent. Parameter names compare without case.
QByteArray headerParameter(const QByteArray &value, const QByteArray &name);

} // namespace svc
