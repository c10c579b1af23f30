# SPDX-License-Identifier: MIT
# Run by CPack in its staging folder before it makes the Debian package, for what Debian asks of
# a package beyond the plain install: binaries stripped as Debian strips them; the manual pages,
# the README, the upstream changelog (NEWS.md, as changelog) and the package's changelog
# compressed with gzip -9n (no name or date inside, so the same sources give the same package);
# and the lintian overrides.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

foreach(binary ${CPACK_VELMOR_BINARIES})
  run(strip --remove-section=.comment --remove-section=.note --strip-unneeded "${root}/${binary}")
endforeach()

set(doc "${root}/${CPACK_VELMOR_DOC_DIR}")
file(COPY_FILE "${CPACK_VELMOR_CHANGELOG}" "${doc}/changelog.Debian")
file(RENAME "${doc}/NEWS.md" "${doc}/changelog")
foreach(page ${CPACK_VELMOR_MAN_PAGES})
  run(gzip -9nf "${root}/${page}")
endforeach()
run(gzip -9nf "${doc}/changelog.Debian" "${doc}/changelog" "${doc}/README.md")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_VELMOR_LINTIAN_OVERRIDES}" "${root}/share/lintian/overrides/velmor")
