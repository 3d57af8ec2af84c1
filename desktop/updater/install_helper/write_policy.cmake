# tandrel_write_policy(<template> <installer path> <folder>)
#
# Writes the polkit action com.tandrel.desktop.install-update into <folder>,
# naming the root installer's path (written as XML text). Run at install time.
function(tandrel_write_policy template helper folder)
    string(REPLACE "&" "&amp;" helper "${helper}")
    string(REPLACE "<" "&lt;" helper "${helper}")
    string(REPLACE ">" "&gt;" helper "${helper}")
    string(REPLACE "\"" "&quot;" helper "${helper}")
    string(REPLACE "'" "&apos;" helper "${helper}")
    set(TANDREL_INSTALL_HELPER "${helper}")
    set(policy "${folder}/com.tandrel.desktop.install-update.policy")
    message(STATUS "Installing: ${policy}")
    configure_file("${template}" "${policy}" @ONLY)
endfunction()
