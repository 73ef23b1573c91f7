# Copies SOURCE to DESTINATION only when its SHA-256 is EXPECTED. The RNNoise module's export
# names are minified differently in every release, so any other file must stop the build.
# Usage: cmake -DSOURCE=... -DDESTINATION=... -DEXPECTED=... -P verify_and_copy.cmake
file(SHA256 "${SOURCE}" actual)
if(NOT actual STREQUAL EXPECTED)
  message(FATAL_ERROR "${SOURCE}: SHA-256 ${actual}, expected ${EXPECTED}")
endif()
file(COPY_FILE "${SOURCE}" "${DESTINATION}")
# npm keeps the tarball's 1985 timestamps; the copy must look newer than the lock file.
file(TOUCH "${DESTINATION}")
