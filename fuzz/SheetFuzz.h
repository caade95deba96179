#pragma once
// The check every workbook reader's fuzz target makes: arbitrary bytes end
// in rows or in an Error, and the rows keep the readers' promises.
#include "platform/Error.h"
#include "platform/sheet/SheetReader.h"

#include <cstdlib>

namespace venalto::fuzz {

inline void readSheet(const QByteArray &file, sheet::Kind kind)
{
    int last = -1;
    try {
        sheet::readFirstSheet(file, kind, [&](int row, const std::vector<sheet::Cell> &cells) {
            if (row <= last || row >= sheet::kMaxRows || cells.empty())
                abort(); // rows ascending, within the bound, never empty
            int col = -1;
            for (const sheet::Cell &c : cells) {
                if (c.col <= col || c.col >= sheet::kMaxColumns || c.text.isEmpty())
                    abort(); // cells in column order, each with a text
                col = c.col;
            }
            last = row;
            return true;
        });
    } catch (const Error &) {
    }
}

} // namespace venalto::fuzz
