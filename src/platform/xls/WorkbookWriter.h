#pragma once
// An Excel 97 workbook (BIFF8 in an OLE2 compound file) of text cells on
// any number of worksheets, for what an Excel 4.0 worksheet cannot hold.
// Columns and rows are 0-based. The file is complete only after close(); it
// is written to a temporary file and renamed then.
#include <QByteArray>
#include <QString>
#include <memory>

namespace venalto {

class WorkbookWriter {
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767; // characters of one cell

    WorkbookWriter();
    ~WorkbookWriter(); // a writer still open is closed
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Errors: "Filename is missing", "File is allready open".
    void open(const QString &path);
    // Starts the next worksheet; the cells written after go into it. Names
    // must differ and hold 1 to 31 characters, none of : \ / ? * [ ].
    void addSheet(const QString &name);
    // Errors: "Can not write cells when file is closed", "Cell R%d,C%d:
    // String length more than 32767 characters", "Cell R%d,C%d: Cell
    // outside the worksheet"; a cell before the first addSheet starts one.
    void writeCell(int col, int row, const QString &text);
    // The file's bytes; nothing when it was not open.
    QByteArray close();
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The compound file holding one stream "Workbook" with these bytes: small
// streams in the mini stream, a DIFAT beyond 109 FAT sectors.
QByteArray compoundFileWithWorkbook(const QByteArray &workbook);

} // namespace venalto
