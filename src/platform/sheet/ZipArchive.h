#pragma once
// A ZIP archive held in memory, read through libzip with bounds of our own:
// every byte taken out is counted against one budget for the whole archive,
// whatever the entries claim, so a bomb or an entry that lies about its size
// ends with a German message instead of filling the memory.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace venalto::sheet {

class ZipArchive {
public:
    // Unpacking stops beyond this, and beyond 200 times the archive (plus a
    // little, for small files).
    static constexpr qint64 kMaxUnpacked = qint64(1) << 30;
    static constexpr qint64 kMaxRatio = 200;
    static constexpr qint64 kSmallFileAllowance = qint64(16) << 20;

    // Throws Error when bytes are no readable ZIP archive.
    explicit ZipArchive(const QByteArray &bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Is bytes the start of a ZIP archive?
    static bool hasSignature(const QByteArray &bytes);

    bool contains(const QString &name) const;
    // The entry in pieces of at most chunk bytes; sink returns false to stop.
    // Throws Error when the entry is missing or damaged or the budget is spent.
    void read(const QString &name, const std::function<bool(const char *, qsizetype)> &sink) const;
    // The whole entry; limit bounds it further.
    QByteArray readAll(const QString &name, qint64 limit = kMaxUnpacked) const;
    // What is left of the budget.
    qint64 budget() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The message for an archive that would unpack beyond its bound.
QString tooLargeMessage();
// The message for a damaged workbook.
QString damagedMessage(const QString &detail);

} // namespace venalto::sheet
