#!/bin/sh
# Runs a cross-built Windows program under wine for ctest and test discovery. Started
# straight from ctest with many tests in parallel, wine now and then exits at once with no
# output (a few processes in a thousand); started from a shell it has not been seen to.
wine=$(command -v wine || command -v wine64) || { echo "wine not found" >&2; exit 127; }
"$wine" "$@"
