#pragma once

#include <memory>

#include "pageStore.h"

namespace velvor {

// Defined by the source that the page-store generator writes at build time.
std::shared_ptr<const PageStore> embeddedPageStore();

}  // namespace velvor
