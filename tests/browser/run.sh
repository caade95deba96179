#!/bin/sh
# Runs the browser tests; fetches playwright-core from npm the first time.
set -e
cd "$(dirname "$0")"
if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund
fi
exec node --test --test-concurrency=1 templates.test.mjs shop.test.mjs
