// Feeds arbitrary bytes to the reader as a file of this kind.
#include "../SheetFuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    venalto::fuzz::readSheet(file, venalto::sheet::Kind::Text);
    return 0;
}
