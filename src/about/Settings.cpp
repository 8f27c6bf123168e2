/*
 * Defines the build-time strings once; the header's extern declarations give these constants
 * external linkage.
 */
#include "about/Settings.h"

namespace settings
{
const char* const updateAgentPath = SCANLET_UPDATE_AGENT_PATH;
const char* const updateProductCode = SCANLET_UPDATE_PRODUCT_CODE;
const char* const productWebAddress = SCANLET_PRODUCT_WEB_ADDRESS;
} // namespace settings
