// Text tables: UTF-8 (with or without byte order mark) when the bytes are
// valid UTF-8, Windows-1252 otherwise; the separator from the first lines;
// quotes as RFC 4180, line breaks inside them kept.
#include "platform/Codec.h"
#include "platform/sheet/Readers.h"

#include <QStringDecoder>
#include <array>

namespace venalto::sheet {

namespace {

constexpr int kSniffLines = 20;

QString decode(const QByteArray &file)
{
    QByteArrayView bytes(file);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return codec::fromCp1252(file);
}

// Per non-empty line outside quotes: how often each candidate stands there.
QChar separatorOf(const QString &text)
{
    const std::array<QChar, 3> candidates = {u';', u'\t', u','};
    std::array<std::vector<int>, 3> counts;
    std::array<int, 3> line{};
    bool quoted = false, hasText = false;
    int lines = 0;
    auto endLine = [&] {
        if (hasText) {
            for (size_t i = 0; i < candidates.size(); ++i)
                counts[i].push_back(line[i]);
            ++lines;
        }
        line = {};
        hasText = false;
    };
    for (qsizetype i = 0; i < text.size() && lines < kSniffLines; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            hasText = true;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            endLine();
        } else {
            hasText = true;
            for (size_t k = 0; k < candidates.size() && !quoted; ++k)
                if (c == candidates[k])
                    ++line[k];
        }
    }
    endLine();
    // The same number on every line beats the most; a tie keeps the order
    // above (a German Excel writes ";", and "," may stand inside prices).
    int best = -1;
    long bestScore = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const std::vector<int> &n = counts[k];
        if (n.empty() || n.front() == 0)
            continue;
        long total = 0;
        bool steady = true;
        for (const int v : n) {
            total += v;
            steady = steady && v == n.front();
        }
        const long score = (steady ? 1L << 40 : 0) + total;
        if (score > bestScore) {
            bestScore = score;
            best = int(k);
        }
    }
    return best < 0 ? QChar(u';') : candidates[size_t(best)];
}

} // namespace

void readText(const QByteArray &file, const RowSink &sink)
{
    const QString text = decode(file);
    const QChar sep = separatorOf(text);
    CellBudget budget;
    std::vector<Cell> cells;
    QString field;
    int row = 0, col = 0;
    bool quoted = false, wasQuoted = false;
    auto endField = [&] {
        if (!field.isEmpty()) {
            if (col >= kMaxColumns)
                CellBudget::throwTooMany();
            cells.push_back({col, field});
        }
        field.clear();
        wasQuoted = false;
        ++col;
    };
    auto endRow = [&] {
        endField();
        bool go = true;
        if (!cells.empty()) {
            if (row >= kMaxRows)
                CellBudget::throwTooMany();
            budget.take(qint64(cells.size()));
            go = sink(row, cells);
        }
        cells.clear();
        col = 0;
        ++row;
        return go;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < n && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            if (!endRow())
                return;
        } else {
            field += c;
        }
    }
    // The last line needs no line end; an open quote ends with the file.
    if (!field.isEmpty() || !cells.empty() || col > 0)
        endRow();
}

} // namespace venalto::sheet
