#pragma once
// Reads one stream out of an OLE2 compound file held in memory. Every chain
// is checked against the file: a loop, a sector beyond the end or a size the
// chains cannot hold makes the file unreadable, never a hang or an
// allocation larger than the file.
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace venalto::ole2 {

bool hasSignature(const QByteArray &file);

struct Malformed {};

// The first stream whose name matches one of names (case-insensitive, in
// the order given); nullopt when the file holds none of them. Throws
// Malformed when the compound file is broken.
std::optional<QByteArray> readStream(const QByteArray &file, const QStringList &names);

} // namespace venalto::ole2
