#pragma once
// The one exception type of the program: a failed operation ends the current
// command, and main or the window's event handling shows the German message.
#include <QString>
#include <stdexcept>

namespace venalto {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace venalto
