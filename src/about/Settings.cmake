# The three launch settings of the Help menu and the About box, fixed when the tool is built.
set(SCANLET_UPDATE_AGENT_PATH "C:\\Program Files\\Common Files\\InstallShield\\UpdateService\\agent.exe"
  CACHE STRING "Absolute path of the update agent that \"Check for updates\" starts")
set(SCANLET_UPDATE_PRODUCT_CODE "{D93683F7-0ED8-4837-898C-407E061B60B6}"
  CACHE STRING "The product's code for the update agent: a braced upper-case GUID")
set(SCANLET_PRODUCT_WEB_ADDRESS "https://scanlet.example.com/"
  CACHE STRING "The product's web address, shown and opened by the About box's link")

# CMake's regular expressions have no {n}, so the pattern is spelled out.
string(REPEAT "[0-9A-F]" 4 hex4)
set(guid_pattern "^{${hex4}${hex4}-${hex4}-${hex4}-${hex4}-${hex4}${hex4}${hex4}}$")
if(NOT SCANLET_UPDATE_PRODUCT_CODE MATCHES "${guid_pattern}")
  message(FATAL_ERROR "SCANLET_UPDATE_PRODUCT_CODE must be a braced upper-case GUID of 38 characters, "
                      "such as {D93683F7-0ED8-4837-898C-407E061B60B6}; it is \"${SCANLET_UPDATE_PRODUCT_CODE}\"")
endif()

# Each value becomes a C string literal, so backslashes and quotes are escaped first.
function(scanlet_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
scanlet_c_string(agent_path "${SCANLET_UPDATE_AGENT_PATH}")
scanlet_c_string(product_code "${SCANLET_UPDATE_PRODUCT_CODE}")
scanlet_c_string(web_address "${SCANLET_PRODUCT_WEB_ADDRESS}")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "SCANLET_UPDATE_AGENT_PATH=${agent_path}"
  "SCANLET_UPDATE_PRODUCT_CODE=${product_code}"
  "SCANLET_PRODUCT_WEB_ADDRESS=${web_address}")
