// Whether the Node.js running this script is new enough for the page's build tools: the range is
// the "engines" entry of ui/package.json. Written for old Node.js releases too (CommonJS, nothing
// installed), because scripts/setup asks whatever Node.js it finds before anything else exists.
//
// Usage: node scripts/node-check.cjs
//   exit 0 when the running version satisfies the range; otherwise prints what is needed and
//   what was found, and exits 1.
'use strict';

const fs = require('fs');
const path = require('path');

/** [major, minor, patch] of a version text ("v18.20.4", "20.19"); missing parts are 0. */
function parse_version(text) {
  const match = /^v?(\d+)(?:\.(\d+))?(?:\.(\d+))?/.exec(String(text).trim());
  if (!match) throw new Error(`not a version: ${text}`);
  return [Number(match[1]), Number(match[2] || 0), Number(match[3] || 0)];
}

function compare(a, b) {
  for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// One comparator of an npm range: an operator (none, =, >, >=, <, <=, ^ or ~) and a version
// that may leave out its minor or patch part ("20" is any 20.x.y, "^13.7" is 13.7.0 up to 14).
const COMPARATOR = /^(\^|~|>=|<=|>|<|=)?\s*v?(\d+)(?:\.(\d+))?(?:\.(\d+))?$/;

/** The comparators of a clause as [lowest allowed, first excluded] bounds (null: unbounded). */
function clause_bounds(clause) {
  let low = [0, 0, 0];
  let high = null;
  const tighten = (nextLow, nextHigh) => {
    if (nextLow && compare(nextLow, low) > 0) low = nextLow;
    if (nextHigh && (high === null || compare(nextHigh, high) < 0)) high = nextHigh;
  };
  const tokens = clause.trim().replace(/(\^|~|>=|<=|>|<|=)\s+/g, '$1').split(/\s+/);
  for (const token of tokens) {
    const match = COMPARATOR.exec(token);
    if (!match) throw new Error(`unsupported range part: ${token}`);
    const [, op = '', major, minor, patch] = match;
    const v = [Number(major), Number(minor || 0), Number(patch || 0)];
    const next = minor === undefined ? [v[0] + 1, 0, 0] : patch === undefined ? [v[0], v[1] + 1, 0] : [v[0], v[1], v[2] + 1];
    if (op === '>=') tighten(v, null);
    else if (op === '>') tighten(next, null);
    else if (op === '<') tighten(null, v);
    else if (op === '<=') tighten(null, next);
    else if (op === '^') tighten(v, v[0] > 0 ? [v[0] + 1, 0, 0] : v[1] > 0 ? [0, v[1] + 1, 0] : next);
    else if (op === '~') tighten(v, minor === undefined ? [v[0] + 1, 0, 0] : [v[0], v[1] + 1, 0]);
    else tighten(v, next);
  }
  return { low, high };
}

/** Whether `version` satisfies the npm range `range` (clauses joined by "||"). */
function satisfies(version, range) {
  const v = parse_version(version);
  return range.split('||').some((clause) => {
    const { low, high } = clause_bounds(clause);
    return compare(v, low) >= 0 && (high === null || compare(v, high) < 0);
  });
}

/** The lowest version each clause of `range` admits, in order. */
function lowest_versions(range) {
  return range.split('||').map((clause) => clause_bounds(clause).low.join('.'));
}

function required_range(root) {
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'ui', 'package.json'), 'utf8'));
  const range = manifest.engines && manifest.engines.node;
  if (typeof range !== 'string') throw new Error('ui/package.json names no Node.js version under "engines"');
  return range;
}

module.exports = { satisfies, lowest_versions, required_range };

if (require.main === module) {
  const range = required_range(path.join(__dirname, '..'));
  if (!satisfies(process.versions.node, range)) {
    console.error(`setup: the page's build tools need Node.js ${range}; found v${process.versions.node} (${process.execPath}).`);
    process.exit(1);
  }
}
