# `make deb`: a Debian package of the installed tree, built with CPack (cpack -G DEB) from a
# build configured with CMAKE_INSTALL_PREFIX=/usr. The shared-library dependencies are worked
# out by dpkg-shlibdeps from the installed programs.

set(CPACK_PACKAGE_NAME "zuv-filter-demo")
set(CPACK_PACKAGE_VENDOR "ZUV Filter Demo developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel and emulator for the ZUV FPGA audio processor")
set(CPACK_PACKAGE_CONTACT "ZUV Filter Demo developers <zuv-filter-demo@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded with dlopen by render when a file needs them (libsoxr to resample), so the scan above
# does not see them in zuv-emulator.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1, libsoxr0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The synopsis above is the first line of the Description field; this is the long text after it
# (CPack indents each line and writes an empty line as the paragraph mark).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"The ZUV audio processor is a programmable biquad filter in an FPGA, attached
to the PC by a serial port. zuv-filter-demo picks the filter response, sets
the cutoff and the resonance, mutes and resets the processor and sweeps the
cutoff; every change is sent at once as Q24 coefficients.

zuv-emulator runs a model of the processor on a virtual serial port, so that
the panel can be used, seen and heard without the hardware; it also decodes
captures and renders audio files through the filter; zuv-rtl-sim does the
same with the processor's Verilog under Verilator. zuv-design prints the
panel's coefficients, one design or the whole table, as text, CSV and memory
initialisation files for FPGA tools (memh, COE, MIF); zuv-ctl
does what the panel does from a shell script.")

include(CPack)
