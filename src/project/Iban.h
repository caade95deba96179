#pragma once
// The IBAN a shop in the mode shows for payment in advance: checked with its
// two check digits (ISO 13616, mod 97), so that a typing error never reaches
// the order page.
#include <QString>

namespace venalto {

enum class IbanStatus {
    Empty, // nothing typed
    Valid,
    BadFormat,  // not two letters, two digits and up to 30 letters or digits
    BadChecksum // well formed, but the check digits do not fit
};

// Blanks are ignored and lower case counts as upper case.
IbanStatus checkIban(const QString &iban);

// The IBAN in upper case, in groups of four as it is printed ("DE89 3704 ...").
QString groupedIban(const QString &iban);

// The German text shown beside the field for a status; empty for Empty.
QString ibanNote(IbanStatus status);

// A BIC as SWIFT forms it (ISO 9362): four letters for the bank, two for the
// country, two letters or digits for the place, and optionally three for the
// branch: 8 or 11 characters. Blanks are ignored, lower case counts as upper.
bool isValidBic(const QString &bic);

} // namespace venalto
