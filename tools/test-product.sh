#!/bin/sh
# make test-product: the product's own tests alone, and only what they need
# built: a developer's quick loop (test.sh).
VANTORLEX_VERB=test-product exec "$(dirname "$0")/test.sh" "$@"
