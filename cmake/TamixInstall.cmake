# What `cmake --install build [--prefix DIR]` (and `make install PREFIX=DIR`) puts where.
include(GNUInstallDirs)

set(TAMIX_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE STRING
    "Folder for the systemd user unit, relative to the install prefix")

if(TARGET tamix-launcher)
  install(TARGETS tamix-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The window module, in the library folder the launcher looks in after its own folder.
if(TARGET tamix-launcher-qt)
  install(TARGETS tamix-launcher-qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tamix-launcher)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/tamix-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/tamix-launcher.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/tamix-launcher.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The unit names the installed executable by its full path, and the prefix is known only when
# installing (`--prefix` may differ from CMAKE_INSTALL_PREFIX), so it is written then, straight to
# its place (two installs at once never share a file).
install(CODE "
  set(unit_bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${unit_bindir}\")
    set(unit_bindir \"\${CMAKE_INSTALL_PREFIX}/\${unit_bindir}\")
  endif()
  set(unit_dir \"${TAMIX_SYSTEMD_USER_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unit_dir}\")
    set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
  endif()
  set(unit \"\$ENV{DESTDIR}\${unit_dir}/tamix-launcher@.service\")
  message(STATUS \"Installing: \${unit}\")
  set(TAMIX_INSTALL_BINDIR \"\${unit_bindir}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/tamix-launcher@.service.in\" \"\${unit}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit_dir}/tamix-launcher@.service\")
")
