#pragma once

#include <QString>

#include <stdexcept>

namespace errors
{

// A failure told in words for the person at the keyboard: what failed and what to do about it.
// Each library derives its own kind and raises it through a fail() of its own; what() is the
// message in UTF-8, for callers that only know the standard exceptions.
class Error : public std::runtime_error
{
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

  private:
    QString m_message;
};

} // namespace errors
