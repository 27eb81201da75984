#!/bin/sh
# strip(1) as Debian's package tools run it on programs: the symbols and also the compiler's
# .comment and .note sections, which nothing at run time reads. The package build's CMAKE_STRIP.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
