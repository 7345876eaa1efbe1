#!/bin/sh
# The packages' strip, as Debian's dh_strip does it: symbols and the compilers' notes.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
