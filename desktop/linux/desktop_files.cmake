# Writes the desktop entry and the AppStream metainfo file from the application's
# configuration:
#
#   cmake -DCONFIG=<config.json or tandrel.conf.json.in> -DOUTPUT_DIR=<dir>
#         [-DHOMEPAGE=<url>] -P desktop_files.cmake
#
# The configuration gives the product name, the identifier (file names, icon
# name, window class), the package's description, authors and executable name,
# and the URL schemes of the deep-link section (none: no MimeType line). An
# unconfigured template (*.in) is filled in with neutral build settings first:
# none of them reaches these files.
# Writes <identifier>.desktop and <identifier>.metainfo.xml into OUTPUT_DIR and
# rewrites them only when their text changes.
cmake_minimum_required(VERSION 3.25)

foreach(required CONFIG OUTPUT_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "desktop_files.cmake: -D${required}=... is required")
    endif()
endforeach()

file(READ "${CONFIG}" config)
if(CONFIG MATCHES "\\.in$")
    set(TANDREL_VERSION "1.0.0")
    set(TANDREL_SERVICE_DOMAIN "tandrel.app")
    set(TANDREL_UPDATER_ENDPOINTS_JSON "[]")
    set(TANDREL_UPDATER_PUBKEY "")
    set(TANDREL_INSTALL_KIND "folder")
    string(CONFIGURE "${config}" config @ONLY)
endif()

function(config_value out)
    string(JSON value ERROR_VARIABLE error GET "${config}" ${ARGN})
    if(error)
        message(FATAL_ERROR "desktop_files.cmake: ${CONFIG}: ${error}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

config_value(product_name product_name)
config_value(identifier identifier)
config_value(description package description)
config_value(authors package authors)
config_value(binary package package_name)

# One x-scheme-handler type per desktop scheme of the deep-link section.
string(JSON scheme_count ERROR_VARIABLE error LENGTH "${config}" extensions deep-link desktop schemes)
if(error)
    set(scheme_count 0)
endif()
set(mime_types "")
if(scheme_count GREATER 0)
    math(EXPR last "${scheme_count} - 1")
    foreach(index RANGE ${last})
        config_value(scheme extensions deep-link desktop schemes ${index})
        # RFC 3986 scheme syntax; a scheme is case-insensitive, its MIME type lower case.
        if(NOT scheme MATCHES "^[A-Za-z][A-Za-z0-9+.-]*$")
            message(FATAL_ERROR "desktop_files.cmake: '${scheme}' is not a URL scheme")
        endif()
        string(TOLOWER "${scheme}" scheme)
        string(APPEND mime_types "x-scheme-handler/${scheme};")
    endforeach()
endif()
set(mime_type_line "")
if(mime_types)
    set(mime_type_line "\nMimeType=${mime_types}")
endif()

if(NOT identifier MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "desktop_files.cmake: '${identifier}' is not a reverse-DNS application identifier")
endif()

# Text for the XML file.
function(xml_text out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
xml_text(xml_name "${product_name}")
xml_text(xml_summary "${description}")
xml_text(xml_developer "${authors}")
set(homepage_element "")
if(HOMEPAGE)
    xml_text(xml_homepage "${HOMEPAGE}")
    set(homepage_element "\n  <url type=\"homepage\">${xml_homepage}</url>")
endif()

set(entry_name "${identifier}.desktop")
configure_file(${CMAKE_CURRENT_LIST_DIR}/entry.desktop.in ${OUTPUT_DIR}/${entry_name} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${OUTPUT_DIR}/${identifier}.metainfo.xml @ONLY)
