#pragma once

#include <QString>

#include <stdexcept>

namespace reportengine
{

// Every failure of the engine: a definition not found or malformed, a refused selection
// formula, a database or output error. The text says what failed and what to do.
class ReportError : public std::runtime_error
{
  public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace reportengine
