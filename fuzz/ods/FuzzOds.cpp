// Feeds arbitrary bytes to the OpenDocument reader, as a packed and as a
// flat file.
#include "../SheetFuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    venalto::fuzz::readSheet(file, venalto::sheet::Kind::Ods);
    venalto::fuzz::readSheet(file, venalto::sheet::Kind::FlatOds);
    return 0;
}
