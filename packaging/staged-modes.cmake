# Run by CPack once it has installed what a package holds into its staging
# folder, before it packs it (CPACK_PRE_BUILD_SCRIPTS): every folder 0755,
# every file 0755 when anyone may run it and 0644 otherwise, whatever the
# builder's umask.  The .deb takes its entries' modes from that folder as
# they are on disk, and an install makes its folders under the umask even
# with default folder permissions set: a builder's umask 077 would give a
# .deb whose folders only root can read.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
