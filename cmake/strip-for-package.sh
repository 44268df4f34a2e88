#!/bin/sh
# The strip step of `make deb` (CMAKE_STRIP there): what Debian's own packaging takes out of a
# program, the symbols it does not need to run and the compilers' .comment and .note sections.
exec strip --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
