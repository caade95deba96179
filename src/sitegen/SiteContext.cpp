#include "sitegen/SiteContext.h"

namespace venalto {} // namespace venalto
