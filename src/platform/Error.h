#pragma once
// The one exception type that leaves a module: a failed operation ends the
// current command, and main or the window's event handling shows the German
// message (in src/app, showErrors()). A module may derive its own from it
// (the upload's RemoteRefusal carries the server's reply code); anything else
// a module throws stays inside it, out of its public headers, and is turned
// into an Error or a decision where it is caught:
//   IndexMismatch, NotCached  dbase/IndexSignals.h: the table rebuilds its
//                             index, or reads the node from the file
//   BadRecord                 xls/BiffParser.cpp: the prompt whether to go on
//   ole2::Malformed           xls/CompoundFile.h, read by XlsReader alone:
//                             "File is not a Excel file"
#include <QString>
#include <stdexcept>

namespace venalto {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace venalto
