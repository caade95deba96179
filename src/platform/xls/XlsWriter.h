#pragma once
// `xlsw`: writes an Excel 4.0 worksheet (BIFF4) of text cells. Columns and
// rows are 0-based. The file is complete only after close(); it is written to
// a temporary file and renamed then.
#include <QByteArray>
#include <QString>
#include <memory>

namespace venalto {

class XlsWriter {
public:
    XlsWriter();
    ~XlsWriter(); // a writer still open is closed
    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

    // Errors: "Filename is missing", "File is allready open".
    void open(const QString &path);
    // Errors: "Can not write cells when file is closed",
    // "Cell R%d,C%d: String length more than 255 bytes".
    void writeCell(int col, int row, const QString &text);
    // The file's bytes; nothing when it was not open.
    QByteArray close();
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace venalto
