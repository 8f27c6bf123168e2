#pragma once

// Values fixed when the tool is built (CMake cache variables SCANLET_UPDATE_AGENT_PATH,
// SCANLET_UPDATE_PRODUCT_CODE and SCANLET_PRODUCT_WEB_ADDRESS).
namespace settings
{
extern const char* const updateAgentPath;
extern const char* const updateProductCode;
extern const char* const productWebAddress;
} // namespace settings
